// One voice's output at a position: the two neighbouring points interpolated with the 9-bit
// fraction, and its product with a side gain. Every mixing path uses these (or gives the same
// integers), so that they all agree bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gus/gf1_voice.h"
#include "platform/gus/voice_mixer.h"

namespace platform::gf1 {

// Product of a point and a side gain (Q16), in mix units.
constexpr int kProductShift = 16 - kMixFractionBits;

template <bool k16>
inline std::int32_t Point(const std::uint8_t* dram, std::uint32_t position) {
  const std::uint32_t a = (position >> kFractionBits) & kAddressMask;
  const std::int32_t fraction = position & ((1u << kFractionBits) - 1);
  std::int32_t p0;
  std::int32_t p1;
  if constexpr (k16) {
    const std::uint32_t b0 = WordPointAddress(a);
    const std::uint32_t b1 = WordPointAddress((a + 1) & kAddressMask);
    p0 = static_cast<std::int16_t>(dram[b0] | (dram[b0 + 1] << 8));
    p1 = static_cast<std::int16_t>(dram[b1] | (dram[b1 + 1] << 8));
  } else {
    // Both points in one load: the low byte is this point, the high byte its neighbour.
    std::uint16_t pair;
    std::memcpy(&pair, dram + a, 2);
    p0 = static_cast<std::int16_t>(pair << 8);
    p1 = static_cast<std::int16_t>(pair & 0xFF00);
  }
  return p0 + (((p1 - p0) * fraction) >> kFractionBits);
}

// |point| <= 2^15 and gain <= 2^15, so the product fits 32 bits.
inline std::int32_t Scale(std::int32_t point, std::int32_t gain) {
  return (point * gain) >> kProductShift;
}

}  // namespace platform::gf1
