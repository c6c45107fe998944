/*
 * Stretches the rows by linear interpolation in 8-bit fixed point; columns are left as they are.
 */
#include "host/four_three.h"

namespace host {

std::vector<std::uint8_t> StretchToFourThree(const std::uint8_t* rgb) {
  constexpr int kRow = kFrameWidth * 3;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kRow) * kFourThreeHeight);
  for (int y = 0; y < kFourThreeHeight; ++y) {
    // Source position of the output row's centre, in 1/256 rows: (y + 0.5) * 400 / 480 - 0.5.
    int pos = ((2 * y + 1) * kFrameHeight * 256 / kFourThreeHeight - 256) / 2;
    // Row 0 comes to (213 - 256) / 2 = -21, above the first source centre.
    if (pos < 0) pos = 0;
    const int top = pos >> 8;
    // Output row 479 lands at 102165, so top is 399 and row 400 would lie outside.
    const int bottom = top + 1 < kFrameHeight ? top + 1 : top;
    const int weight = pos & 0xFF;
    const std::uint8_t* a = rgb + static_cast<std::size_t>(top) * kRow;
    const std::uint8_t* b = rgb + static_cast<std::size_t>(bottom) * kRow;
    std::uint8_t* dest = out.data() + static_cast<std::size_t>(y) * kRow;
    for (int i = 0; i < kRow; ++i) {
      // The weights add up to 256, so the result fits a byte; 128 rounds to nearest.
      dest[i] = static_cast<std::uint8_t>((a[i] * (256 - weight) + b[i] * weight + 128) >> 8);
    }
  }
  return out;
}

}  // namespace host
