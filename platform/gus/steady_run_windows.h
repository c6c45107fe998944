// What the wide steady paths share: whether a stretch keeps every four frames' points inside a
// 16-byte window of card memory, and the load of such a window.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <immintrin.h>

#include "platform/gus/gf1_voice.h"

namespace platform::gf1 {

inline constexpr std::uint32_t kWindowBytes = 16;  // what four frames pick their points from

// Whether `frames` frames from `position` keep every four frames' points and neighbours inside
// their window, inside memory without wrapping, and (16-bit data) inside one 128 Ki-point
// stretch, where the word address runs straight through memory.
template <bool k16>
bool FitsWindows(std::uint32_t position, std::uint32_t delta, bool backward, int frames) {
  constexpr std::uint32_t kDramEnd = kDramGuard + 1;
  const std::uint64_t step = backward ? 0u - delta : delta;
  // Points four frames span past the first one, at most.
  const std::uint64_t span = ((1u << kFractionBits) - 1 + 3 * step) >> kFractionBits;
  if (span > (k16 ? 6u : 14u)) return false;
  const std::int64_t first = (position >> kFractionBits) & kAddressMask;
  const std::int64_t fraction = position & ((1u << kFractionBits) - 1);
  const std::int64_t travel = static_cast<std::int64_t>((frames - 1) * step);
  const std::int64_t low =
      backward ? ((first << kFractionBits) + fraction - travel) >> kFractionBits : first;
  const std::int64_t high =
      backward ? first : ((first << kFractionBits) + fraction + travel) >> kFractionBits;
  if (low < 0 || high + 1 > static_cast<std::int64_t>(kAddressMask)) return false;
  if constexpr (k16) {
    return (low >> 17) == ((high + 1) >> 17) &&
           WordPointAddress(static_cast<std::uint32_t>(high)) + kWindowBytes <= kDramEnd;
  } else {
    return static_cast<std::uint64_t>(high) + kWindowBytes <= kDramEnd;
  }
}

// `position` inside the position mask (no wrap on the way): its address needs no mask.
template <bool k16>
__attribute__((target("avx2"))) inline __m128i WindowAt(const std::uint8_t* dram,
                                                        std::uint32_t position) {
  const std::uint32_t a = position >> kFractionBits;
  const std::uint8_t* at = dram + (k16 ? WordPointAddress(a) : a);
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

}  // namespace platform::gf1

#endif
