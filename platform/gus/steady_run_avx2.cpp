// The steady stretch eight frames at a time. The points of four neighbouring frames lie within
// a few bytes of each other at the steps music plays at, so each half of a register loads the
// 16 bytes from its four frames' lowest point on and a byte shuffle picks every frame's point
// and neighbour out of them, where the other paths fetch them one by one. The rest is the SSE2
// path's arithmetic, twice as wide.
#include "platform/gus/steady_run.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <immintrin.h>

#include "platform/gus/sample_point.h"
#include "platform/gus/steady_run_windows.h"

namespace platform::gf1 {

namespace {

constexpr int kGroup = 8;  // frames per step: two halves of four

template <bool k16, bool kBackward>
__attribute__((target("avx2"))) std::uint32_t RunGroups(const std::uint8_t* dram,
                                                        std::uint32_t position, std::uint32_t delta,
                                                        std::int32_t* mix, int groups,
                                                        SideGains g) {
  // The windows fit without wrapping, so from inside the mask the positions stay inside it;
  // the bits above it come back at the end.
  const std::uint32_t above = position & ~kPositionMask;
  position &= kPositionMask;
  const auto d = static_cast<int>(delta);
  __m256i positions =
      _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(position)),
                       _mm256_setr_epi32(0, d, 2 * d, 3 * d, 4 * d, 5 * d, 6 * d, 7 * d));
  const __m256i step8 = _mm256_set1_epi32(static_cast<int>(kGroup * delta));
  const __m256i fraction_mask = _mm256_set1_epi32((1 << kFractionBits) - 1);
  const __m256i whole = _mm256_set1_epi32(1 << kFractionBits);
  const __m256i gains =
      _mm256_setr_epi32(g.left, g.right, g.left, g.right, g.left, g.right, g.left, g.right);
  // Shuffle control for a point at window byte 0. 8-bit: the point and its neighbour into the
  // high bytes of two words (the low bytes zero), as the SSE2 path widens them; 16-bit: the two
  // words as they are.
  const __m256i pick = _mm256_set1_epi32(k16 ? 0x03020100 : 0x01800080);
  // Each lane's byte 0 (its offset) to the control bytes it moves: all four (16-bit, where
  // twice it is added), the words' high bytes (8-bit; the low ones stay zero).
  constexpr int kTo16 = 0x01010101, kTo8 = 0x01000100, kZeroLow = 0x00800080;
  const __m256i offset_bytes =
      k16 ? _mm256_setr_epi32(0, 4 * kTo16, 8 * kTo16, 12 * kTo16, 0, 4 * kTo16, 8 * kTo16,
                              12 * kTo16)
          : _mm256_setr_epi32(kZeroLow, kZeroLow + 4 * kTo8, kZeroLow + 8 * kTo8,
                              kZeroLow + 12 * kTo8, kZeroLow, kZeroLow + 4 * kTo8,
                              kZeroLow + 8 * kTo8, kZeroLow + 12 * kTo8);
  // The half's lowest point: its first frame's going forward, its last frame's going backward.
  constexpr int kLowest = kBackward ? 3 : 0;
  for (int n = 0; n < groups; ++n) {
    const __m256i window = _mm256_inserti128_si256(
        _mm256_castsi128_si256(WindowAt<k16>(dram, position + kLowest * delta)),
        WindowAt<k16>(dram, position + (4 + kLowest) * delta), 1);
    // Unmasked: the windows do not wrap, so within a half the addresses differ only below the
    // mask's top bit and so do their differences.
    const __m256i addresses = _mm256_srli_epi32(positions, kFractionBits);
    const __m256i offset = _mm256_sub_epi32(
        addresses, _mm256_shuffle_epi32(addresses, kLowest * 0x55));  // points past the lowest
    // The offset (under 16) into the bytes of the control that pick point and neighbour.
    const __m256i spread = _mm256_shuffle_epi8(offset, offset_bytes);
    const __m256i control = _mm256_add_epi8(pick, k16 ? _mm256_add_epi8(spread, spread) : spread);
    const __m256i points = _mm256_shuffle_epi8(window, control);
    const __m256i f = _mm256_and_si256(positions, fraction_mask);
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(whole, f), _mm256_slli_epi32(f, 16));
    const __m256i s = _mm256_srai_epi32(_mm256_madd_epi16(points, weights), kFractionBits);
    // Frames 0, 1, 4, 5 | 2, 3, 6, 7, so that each side's doubling gives four frames in order:
    // 0 to 3 and 4 to 7, left and right.
    const __m256i paired = _mm256_permute4x64_epi64(s, 0xD8);
    const __m256i first = _mm256_srai_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi32(paired, paired), gains), kProductShift);
    const __m256i second = _mm256_srai_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi32(paired, paired), gains), kProductShift);
    auto* out = reinterpret_cast<__m256i*>(mix + 2 * kGroup * n);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), first));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), second));
    positions = _mm256_add_epi32(positions, step8);
    position += kGroup * delta;
  }
  return position + above;
}

}  // namespace

template <bool k16>
std::uint32_t RunSteadyAvx2(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                            std::int32_t* mix, int frames, SideGains g) {
  const int groups = frames / kGroup;
  const bool backward = delta > 0x80000000u;
  if (groups > 0 && FitsWindows<k16>(position, delta, backward, groups * kGroup)) {
    position = backward ? RunGroups<k16, true>(dram, position, delta, mix, groups, g)
                        : RunGroups<k16, false>(dram, position, delta, mix, groups, g);
    mix += 2 * kGroup * groups;
    frames -= kGroup * groups;
  }
  // Fewer than four frames do not pay for the SSE2 path's setup.
  if (frames < 4) return RunSteadyScalar<k16>(dram, position, delta, mix, frames, g);
  return RunSteadySse2<k16>(dram, position, delta, mix, frames, g);
}

}  // namespace platform::gf1

#else

namespace platform::gf1 {

// Never chosen here: SteadyPathAvailable says no.
template <bool k16>
std::uint32_t RunSteadyAvx2(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                            std::int32_t* mix, int frames, SideGains g) {
  return RunSteadySse2<k16>(dram, position, delta, mix, frames, g);
}

}  // namespace platform::gf1

#endif

namespace platform::gf1 {

template std::uint32_t RunSteadyAvx2<false>(const std::uint8_t*, std::uint32_t, std::uint32_t,
                                            std::int32_t*, int, SideGains);
template std::uint32_t RunSteadyAvx2<true>(const std::uint8_t*, std::uint32_t, std::uint32_t,
                                           std::int32_t*, int, SideGains);

}  // namespace platform::gf1
