// A whole block of four frames in one 512-bit register, (left, right) of frame k in its k-th
// quarter. Every output sums the same products in the same order as the one-frame-a-register
// path, so all paths give the same bits: frame k takes w[0] to w[k] in that order, each from
// the block's inputs moved up by k - j quarters with zeros below (a zero product added to a sum
// changes no sum), and the low-pass's state is summed even frames and odd frames apart, then
// the two, with the halves and quarters of the register swapped into place.
//
// On the cores measured (AMD, full-width 512-bit units) moving values across quarters takes
// five cycles where an add takes two, and the block's speed follows the length of its chains
// more than its count of operations, so the form here keeps the moves few and in parallel.
#include "platform/gus/output_stage_paths.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

// GCC 12's AVX-512 intrinsics start from an "undefined" register that its own uninitialised-
// use warnings then flag wherever they are inlined; nothing here reads an unset value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define KROL_AVX512 __attribute__((target("avx512f,avx512vl")))

namespace platform::gf1 {

namespace {

constexpr int kBlock = kOutputLookAhead;

// Frame `k`'s two sides in every quarter.
template <int k>
KROL_AVX512 inline __m512d Spread(__m512d v) {
  return _mm512_shuffle_f64x2(v, v, k * 0x55);
}
KROL_AVX512 inline __m512d Spread(const double* pair) {
  return Spread<0>(_mm512_zextpd128_pd512(_mm_loadu_pd(pair)));
}
// `v` moved up by `quarters` frames, the frames below taken from the top of `below`.
template <int quarters>
KROL_AVX512 inline __m512d Up(__m512d v, __m512d below) {
  return _mm512_castsi512_pd(
      _mm512_alignr_epi64(_mm512_castpd_si512(v), _mm512_castpd_si512(below), 8 - 2 * quarters));
}

// Four frames of the mix in whole steps, saturated to 16 bits.
KROL_AVX512 inline __m256i MixSteps(const std::int32_t* mix) {
  const __m256i steps = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix)),
                                          kMixFractionBits);
  return _mm256_min_epi32(_mm256_max_epi32(steps, _mm256_set1_epi32(-32768)),
                          _mm256_set1_epi32(32767));
}

template <bool kLowpass, bool kCoupling, bool kFromMix>
KROL_AVX512 int Blocks(const OutputBlockWeights& weights, OutputState& state,
                       const std::int32_t* mix, std::int16_t* samples, int frames) {
  const double* h = weights.output_from_input;
  const __m512d h0 = _mm512_set1_pd(h[0]), h1 = _mm512_set1_pd(h[1]);
  const __m512d h2 = _mm512_set1_pd(h[2]), h3 = _mm512_set1_pd(h[3]);
  const __m512d from_lowpass = _mm512_loadu_pd(weights.output_from_lowpass_sides);
  const __m512d from_output = _mm512_loadu_pd(weights.output_from_output_sides);
  const __m512d lowpass_from_w = _mm512_loadu_pd(weights.lowpass_from_input_sides);
  const __m512d lowpass_l1 = _mm512_set1_pd(weights.lowpass_from_lowpass);
  const __m512d zero = _mm512_setzero_pd();

  // The input before the block in the last quarter; the state in every quarter.
  __m512d before = Spread(kLowpass ? state.x1 : state.l1);
  __m512d l1 = Spread(state.l1);
  __m512d y1 = Spread(state.y1);
  int i = 0;
  for (; i + kBlock <= frames; i += kBlock) {
    const __m512d x =
        _mm512_cvtepi32_pd(kFromMix ? MixSteps(mix + 2 * i)
                                    : _mm256_cvtepi16_epi32(_mm_loadu_si128(
                                          reinterpret_cast<const __m128i*>(samples + 2 * i))));
    const __m512d w =
        kLowpass ? _mm512_add_pd(x, Up<1>(x, before)) : _mm512_sub_pd(x, Up<1>(x, before));
    // In quarter k the products of w[0], w[1], ... come in that order, from Up<k>, Up<k - 1>, ...
    __m512d y = _mm512_add_pd(_mm512_mul_pd(h3, Up<3>(w, zero)), _mm512_mul_pd(h2, Up<2>(w, zero)));
    y = _mm512_add_pd(y, _mm512_mul_pd(h1, Up<1>(w, zero)));
    y = _mm512_add_pd(y, _mm512_mul_pd(h0, w));
    if constexpr (kLowpass) y = _mm512_add_pd(y, _mm512_mul_pd(from_lowpass, l1));
    if constexpr (kCoupling) y = _mm512_add_pd(y, _mm512_mul_pd(from_output, y1));
    if constexpr (kLowpass && kCoupling) {
      // (0 + 2 | 1 + 3 | 2 + 0 | 3 + 1), then even and odd added in every quarter.
      const __m512d parts = _mm512_mul_pd(lowpass_from_w, w);
      const __m512d halves = _mm512_add_pd(parts, _mm512_shuffle_f64x2(parts, parts, 0x4e));
      const __m512d sum = _mm512_add_pd(halves, _mm512_shuffle_f64x2(halves, halves, 0xb1));
      l1 = _mm512_add_pd(sum, _mm512_mul_pd(lowpass_l1, l1));
    } else if constexpr (kLowpass) {
      l1 = Spread<3>(y);
    }
    if constexpr (kCoupling) y1 = Spread<3>(y);
    before = x;
    // Rounded to nearest (the default rounding mode), saturated as it narrows.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 2 * i),
                     _mm256_cvtsepi32_epi16(_mm512_cvtpd_epi32(y)));
  }
  if (i > 0) {
    const __m128d last = _mm256_extractf128_pd(_mm512_extractf64x4_pd(before, 1), 1);
    _mm_storeu_pd(state.x1, last);
    _mm_storeu_pd(state.l1, kLowpass ? _mm512_castpd512_pd128(l1) : last);
    if constexpr (kCoupling) _mm_storeu_pd(state.y1, _mm512_castpd512_pd128(y1));
  }
  return i;
}

}  // namespace

bool OutputStageHasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

template <bool kLowpass, bool kCoupling, bool kFromMix>
int RunOutputBlocksAvx512(const OutputBlockWeights& weights, OutputState& state,
                          const std::int32_t* mix, std::int16_t* samples, int frames) {
  return Blocks<kLowpass, kCoupling, kFromMix>(weights, state, mix, samples, frames);
}

}  // namespace platform::gf1

#else

namespace platform::gf1 {

bool OutputStageHasAvx512() {
  return false;
}

// Never chosen here: OutputStageHasAvx512 says no.
template <bool kLowpass, bool kCoupling, bool kFromMix>
int RunOutputBlocksAvx512(const OutputBlockWeights&, OutputState&, const std::int32_t*,
                          std::int16_t*, int) {
  return 0;
}

}  // namespace platform::gf1

#endif

namespace platform::gf1 {

#define KROL_OUTPUT_BLOCKS(kLowpass, kCoupling, kFromMix)            \
  template int RunOutputBlocksAvx512<kLowpass, kCoupling, kFromMix>( \
      const OutputBlockWeights&, OutputState&, const std::int32_t*, std::int16_t*, int);
KROL_OUTPUT_BLOCKS(true, true, false)
KROL_OUTPUT_BLOCKS(true, false, false)
KROL_OUTPUT_BLOCKS(false, true, false)
KROL_OUTPUT_BLOCKS(true, true, true)
KROL_OUTPUT_BLOCKS(true, false, true)
KROL_OUTPUT_BLOCKS(false, true, true)
#undef KROL_OUTPUT_BLOCKS

}  // namespace platform::gf1
