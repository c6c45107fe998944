// The steady stretch sixteen frames at a time: the AVX2 path's window and shuffle in each of
// the four 128-bit lanes of a 512-bit register, so one turn's fixed work (the position step, the
// shuffle controls, the weights) serves four windows instead of two. The integers are the
// other paths', bit for bit.
#include "platform/gus/steady_run.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

// GCC 12's AVX-512 intrinsics start from an "undefined" register that its own uninitialised-
// use warnings then flag wherever they are inlined; nothing here reads an unset value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "platform/gus/sample_point.h"
#include "platform/gus/steady_run_windows.h"

#define KROL_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace platform::gf1 {

namespace {

constexpr int kGroup = 16;  // frames per turn: four lanes of four

template <bool k16, bool kBackward>
KROL_AVX512 std::uint32_t RunGroups(const std::uint8_t* dram, std::uint32_t position,
                                    std::uint32_t delta, std::int32_t* mix, int groups,
                                    SideGains g) {
  // The windows fit without wrapping, so from inside the mask the positions stay inside it;
  // the bits above it come back at the end.
  const std::uint32_t above = position & ~kPositionMask;
  position &= kPositionMask;
  const auto d = static_cast<int>(delta);
  __m512i positions = _mm512_add_epi32(
      _mm512_set1_epi32(static_cast<int>(position)),
      _mm512_mullo_epi32(_mm512_set1_epi32(d),
                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kGroup * delta));
  const __m512i fraction_mask = _mm512_set1_epi32((1 << kFractionBits) - 1);
  const __m512i whole = _mm512_set1_epi32(1 << kFractionBits);
  // (left, right) in every pair of 32-bit lanes.
  const __m512i gains = _mm512_set1_epi64(
      static_cast<long long>((std::uint64_t{static_cast<std::uint32_t>(g.right)} << 32) |
                             static_cast<std::uint32_t>(g.left)));
  // As on the AVX2 path, lane by lane: the control for a point at window byte 0, and each
  // frame's offset to the control bytes it moves.
  const __m512i pick = _mm512_set1_epi32(k16 ? 0x03020100 : 0x01800080);
  constexpr int kTo16 = 0x01010101, kTo8 = 0x01000100, kZeroLow = 0x00800080;
  const __m512i offset_bytes =
      k16 ? _mm512_broadcast_i32x4(_mm_setr_epi32(0, 4 * kTo16, 8 * kTo16, 12 * kTo16))
          : _mm512_broadcast_i32x4(_mm_setr_epi32(kZeroLow, kZeroLow + 4 * kTo8,
                                                  kZeroLow + 8 * kTo8, kZeroLow + 12 * kTo8));
  // Each frame's point twice (left, right), frames 0 to 7 and 8 to 15.
  const __m512i first_frames = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  const __m512i second_frames =
      _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  // A lane's lowest point: its first frame's going forward, its last frame's going backward.
  constexpr int kLowest = kBackward ? 3 : 0;
  for (int n = 0; n < groups; ++n) {
    __m512i window = _mm512_castsi128_si512(WindowAt<k16>(dram, position + kLowest * delta));
    window = _mm512_inserti32x4(window, WindowAt<k16>(dram, position + (4 + kLowest) * delta), 1);
    window = _mm512_inserti32x4(window, WindowAt<k16>(dram, position + (8 + kLowest) * delta), 2);
    window = _mm512_inserti32x4(window, WindowAt<k16>(dram, position + (12 + kLowest) * delta), 3);
    // Unmasked: the windows do not wrap, so within a lane the addresses differ only below the
    // mask's top bit and so do their differences.
    const __m512i addresses = _mm512_srli_epi32(positions, kFractionBits);
    const __m512i offset = _mm512_sub_epi32(
        addresses, _mm512_shuffle_epi32(addresses, static_cast<_MM_PERM_ENUM>(kLowest * 0x55)));
    const __m512i spread = _mm512_shuffle_epi8(offset, offset_bytes);
    const __m512i control = _mm512_add_epi8(pick, k16 ? _mm512_add_epi8(spread, spread) : spread);
    const __m512i points = _mm512_shuffle_epi8(window, control);
    const __m512i f = _mm512_and_si512(positions, fraction_mask);
    const __m512i weights = _mm512_or_si512(_mm512_sub_epi32(whole, f), _mm512_slli_epi32(f, 16));
    const __m512i s = _mm512_srai_epi32(_mm512_madd_epi16(points, weights), kFractionBits);
    const __m512i first = _mm512_srai_epi32(
        _mm512_madd_epi16(_mm512_permutexvar_epi32(first_frames, s), gains), kProductShift);
    const __m512i second = _mm512_srai_epi32(
        _mm512_madd_epi16(_mm512_permutexvar_epi32(second_frames, s), gains), kProductShift);
    std::int32_t* out = mix + 2 * kGroup * n;
    _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_loadu_si512(out), first));
    _mm512_storeu_si512(out + 16, _mm512_add_epi32(_mm512_loadu_si512(out + 16), second));
    positions = _mm512_add_epi32(positions, step);
    position += kGroup * delta;
  }
  return position + above;
}

}  // namespace

bool SteadyHasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

KROL_AVX512 void FillMixAvx512(std::int32_t* mix, std::int32_t left, std::int32_t right,
                               int frames) {
  const __m512i pair = _mm512_set1_epi64(static_cast<long long>(
      (std::uint64_t{static_cast<std::uint32_t>(right)} << 32) | static_cast<std::uint32_t>(left)));
  for (int i = 0; i < frames; i += 8) _mm512_storeu_si512(mix + 2 * i, pair);
}

template <bool k16>
std::uint32_t RunSteadyAvx512(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                              std::int32_t* mix, int frames, SideGains g) {
  const int groups = frames / kGroup;
  const bool backward = delta > 0x80000000u;
  if (groups > 0 && FitsWindows<k16>(position, delta, backward, groups * kGroup)) {
    position = backward ? RunGroups<k16, true>(dram, position, delta, mix, groups, g)
                        : RunGroups<k16, false>(dram, position, delta, mix, groups, g);
    mix += 2 * kGroup * groups;
    frames -= kGroup * groups;
  }
  return RunSteadyAvx2<k16>(dram, position, delta, mix, frames, g);
}

}  // namespace platform::gf1

#else

namespace platform::gf1 {

bool SteadyHasAvx512() {
  return false;
}

// Never chosen here either.
void FillMixAvx512(std::int32_t* mix, std::int32_t left, std::int32_t right, int frames) {
  for (int i = 0; i < frames; ++i) {
    mix[2 * i] = left;
    mix[2 * i + 1] = right;
  }
}

// Never chosen here: SteadyHasAvx512 says no.
template <bool k16>
std::uint32_t RunSteadyAvx512(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                              std::int32_t* mix, int frames, SideGains g) {
  return RunSteadyAvx2<k16>(dram, position, delta, mix, frames, g);
}

}  // namespace platform::gf1

#endif

namespace platform::gf1 {

template std::uint32_t RunSteadyAvx512<false>(const std::uint8_t*, std::uint32_t, std::uint32_t,
                                              std::int32_t*, int, SideGains);
template std::uint32_t RunSteadyAvx512<true>(const std::uint8_t*, std::uint32_t, std::uint32_t,
                                             std::int32_t*, int, SideGains);

}  // namespace platform::gf1
