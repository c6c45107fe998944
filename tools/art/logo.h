// The magazine's logo: "KROL" in extruded chrome letters over a perspective floor, 640x90 in
// colours 0..7. Its last five lines continue the colour bands that it covers on screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/art/raster.h"

namespace art {

inline constexpr int kLogoWidth = 640;
inline constexpr int kLogoHeight = 90;
inline constexpr std::size_t kLogoPlaneBytes = 7200;

// `glyphs`: an 8x16 font (16 bytes a glyph, code page 865 order) for the small lettering; an
// empty span leaves it out.
Image DrawLogo(std::span<const std::uint8_t> glyphs);

// The logo file: bit planes 0, 1 and 2 of the image, 7,200 bytes each.
std::vector<std::uint8_t> LogoFile(const Image& logo);

}  // namespace art
