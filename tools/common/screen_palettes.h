// The screen's colours as the magazine sets them (start-up palette and the four schemes), and
// PNG output, for previews of the generated art.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tools {

struct Dac {
  std::uint8_t r, g, b;  // 0..63
};
using Palette = std::array<Dac, 16>;  // by screen colour number

// scheme 0 is the start-up palette; 1..4 are the colour schemes applied on top of it.
Palette ScreenPalette(int scheme);

// Writes 8-bit RGB from colour numbers (width x height) through `palette`, each pixel repeated
// `scale` times in both directions.
bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> colours,
              const Palette& palette, int scale = 1);

}  // namespace tools
