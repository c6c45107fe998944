// The data the magazine carries inside its executable. The definitions are generated at build
// time (tools/): the text is packed from assets/magazine/, the font is converted from a Debian
// console font, the picture is drawn by our own generator.
#pragma once

#include <array>
#include <cstdint>

namespace assets {

// The content block: menu section, then the articles (code page 865, CR LF lines).
extern const std::array<std::uint8_t, 19918> kMagazineText;
// 255 glyphs of 8x16 in code page 865 order, 16 bytes each, byte i = pixel row i, bit 7 leftmost.
extern const std::array<std::uint8_t, 4080> kFont;
// The background picture, 224 lines x 80 bytes each, bit 7 leftmost: bit planes 1 and 2 of
// screen lines 95..318.
extern const std::array<std::uint8_t, 17920> kPicturePlane1;
extern const std::array<std::uint8_t, 17920> kPicturePlane2;

}  // namespace assets
