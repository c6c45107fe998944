// A whole block of four frames in one 512-bit register, (left, right) of frame k in its k-th
// quarter. Every output sums the same products in the same order as the one-frame-a-register
// path (a zero weight stands in for the inputs after a frame, and adding a zero product changes
// no sum), and the low-pass's state is worked out in every quarter at once the same way, so
// all paths give the same bits.
#include "platform/gus/output_stage_paths.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

// GCC 12's AVX-512 intrinsics start from an "undefined" register that its own uninitialised-
// use warnings then flag wherever they are inlined; nothing here reads an unset value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace platform::gf1 {

namespace {

constexpr int kBlock = kOutputLookAhead;

// A weight for each frame's two sides, frame by frame.
__attribute__((target("avx512f"))) inline __m512d Quarters(double f0, double f1, double f2,
                                                           double f3) {
  return _mm512_setr_pd(f0, f0, f1, f1, f2, f2, f3, f3);
}
// Frame `k`'s two sides in every quarter.
template <int k>
__attribute__((target("avx512f"))) inline __m512d Spread(__m512d v) {
  return _mm512_shuffle_f64x2(v, v, k * 0x55);
}
__attribute__((target("avx512f"))) inline __m512d Spread(const double* pair) {
  return Spread<0>(_mm512_zextpd128_pd512(_mm_loadu_pd(pair)));
}

// Four frames of the mix in whole steps, saturated to 16 bits.
__attribute__((target("avx512f"))) inline __m256i MixSteps(const std::int32_t* mix) {
  const __m256i steps = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix)),
                                          kMixFractionBits);
  return _mm256_min_epi32(_mm256_max_epi32(steps, _mm256_set1_epi32(-32768)),
                          _mm256_set1_epi32(32767));
}

template <bool kLowpass, bool kCoupling, bool kFromMix>
__attribute__((target("avx512f"))) int Blocks(const OutputBlockWeights& weights, OutputState& state,
                                              const std::int32_t* mix, std::int16_t* samples,
                                              int frames) {
  const double* h = weights.output_from_input;
  const double* q = weights.output_from_lowpass;
  const double* p = weights.output_from_output;
  const double* lw = weights.lowpass_from_input;
  // Frame k from w[j] with weight h[k - j].
  const __m512d from_w0 = Quarters(h[0], h[1], h[2], h[3]);
  const __m512d from_w1 = Quarters(0, h[0], h[1], h[2]);
  const __m512d from_w2 = Quarters(0, 0, h[0], h[1]);
  const __m512d from_w3 = Quarters(0, 0, 0, h[0]);
  const __m512d from_lowpass = Quarters(q[0], q[1], q[2], q[3]);
  const __m512d from_output = Quarters(p[0], p[1], p[2], p[3]);
  const __m512d lowpass_w0 = _mm512_set1_pd(lw[0]), lowpass_w1 = _mm512_set1_pd(lw[1]);
  const __m512d lowpass_w2 = _mm512_set1_pd(lw[2]), lowpass_w3 = _mm512_set1_pd(lw[3]);
  const __m512d lowpass_l1 = _mm512_set1_pd(weights.lowpass_from_lowpass);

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
    // Frames -1, 0, 1, 2.
    const __m512d shifted = _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(x), _mm512_castpd_si512(before), 6));
    const __m512d w = kLowpass ? _mm512_add_pd(x, shifted) : _mm512_sub_pd(x, shifted);
    const __m512d w0 = Spread<0>(w), w1 = Spread<1>(w), w2 = Spread<2>(w), w3 = Spread<3>(w);

    __m512d y = _mm512_add_pd(_mm512_mul_pd(from_w0, w0), _mm512_mul_pd(from_w1, w1));
    y = _mm512_add_pd(y, _mm512_mul_pd(from_w2, w2));
    y = _mm512_add_pd(y, _mm512_mul_pd(from_w3, w3));
    if constexpr (kLowpass) y = _mm512_add_pd(y, _mm512_mul_pd(from_lowpass, l1));
    if constexpr (kCoupling) y = _mm512_add_pd(y, _mm512_mul_pd(from_output, y1));
    if constexpr (kLowpass && kCoupling) {
      // Even and odd frames apart, as the other paths sum them.
      const __m512d even =
          _mm512_add_pd(_mm512_mul_pd(lowpass_w0, w0), _mm512_mul_pd(lowpass_w2, w2));
      const __m512d odd =
          _mm512_add_pd(_mm512_mul_pd(lowpass_w1, w1), _mm512_mul_pd(lowpass_w3, w3));
      l1 = _mm512_add_pd(_mm512_add_pd(even, odd), _mm512_mul_pd(lowpass_l1, l1));
    } else if constexpr (kLowpass) {
      l1 = Spread<3>(y);
    }
    if constexpr (kCoupling) y1 = Spread<3>(y);
    before = x;
    // Rounded to nearest (the default rounding mode), saturated by the pack.
    const __m256i whole = _mm512_cvtpd_epi32(y);
    const __m128i pairs =
        _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 2 * i), pairs);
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
  return __builtin_cpu_supports("avx512f");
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
