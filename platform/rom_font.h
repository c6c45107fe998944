// The VGA's 8x16 character ROM of this PC: 256 glyphs in code page 865 order, 16 bytes each,
// byte i = pixel row i, bit 7 leftmost. Converted at build time from the same console font as
// the magazine's own glyphs. The BIOS loads it into plane 2 when it sets a text mode.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

extern const std::array<std::uint8_t, 256 * 16> kRomFont8x16;

}  // namespace platform
