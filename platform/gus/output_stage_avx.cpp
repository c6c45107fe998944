// Two frames in one register, (left, right) of frame k in the low half and of frame k + 1 in
// the high half, so a block of four is two registers. Every output sums the same products in
// the same order as the one-frame-a-register path (where a frame has fewer inputs before it
// in the block, a zero weight stands in, and adding a zero product changes no sum), so both
// give the same bits.
#include "platform/gus/output_stage_paths.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <immintrin.h>

namespace platform::gf1 {

namespace {

constexpr int kBlock = kOutputLookAhead;

__attribute__((target("avx"))) inline __m256d Halves(double low, double high) {
  return _mm256_setr_pd(low, low, high, high);
}
__attribute__((target("avx"))) inline __m256d BothHalves(__m128d pair) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
}
__attribute__((target("avx"))) inline __m256d Low(__m256d v) {
  return _mm256_permute2f128_pd(v, v, 0x00);
}
__attribute__((target("avx"))) inline __m256d High(__m256d v) {
  return _mm256_permute2f128_pd(v, v, 0x11);
}

// Four frames of the mix in whole steps, saturated to 16 bits.
__attribute__((target("avx"))) inline __m128i MixWords(const std::int32_t* mix) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 4));
  return _mm_packs_epi32(_mm_srai_epi32(low, kMixFractionBits),
                         _mm_srai_epi32(high, kMixFractionBits));
}

template <bool kLowpass, bool kCoupling, bool kFromMix>
__attribute__((target("avx"))) int Blocks(const OutputBlockWeights& weights, OutputState& state,
                                          const std::int32_t* mix, std::int16_t* samples,
                                          int frames) {
  const double* h = weights.output_from_input;
  const double* q = weights.output_from_lowpass;
  const double* p = weights.output_from_output;
  const double* lw = weights.lowpass_from_input;
  // Frames 0, 1 from w[0], w[1]; frames 2, 3 from w[0] to w[3].
  const __m256d h01_0 = Halves(h[0], h[1]), h01_1 = Halves(0, h[0]);
  const __m256d h23_0 = Halves(h[2], h[3]), h23_1 = Halves(h[1], h[2]);
  const __m256d h23_2 = Halves(h[0], h[1]), h23_3 = Halves(0, h[0]);
  const __m256d q01 = Halves(q[0], q[1]), q23 = Halves(q[2], q[3]);
  const __m256d p01 = Halves(p[0], p[1]), p23 = Halves(p[2], p[3]);
  const __m256d lw01 = Halves(lw[0], lw[1]), lw23 = Halves(lw[2], lw[3]);
  const __m128d lowpass_from_lowpass = _mm_set1_pd(weights.lowpass_from_lowpass);

  // The input before the block in the high half.
  __m256d before = BothHalves(_mm_loadu_pd(kLowpass ? state.x1 : state.l1));
  __m256d l1 = BothHalves(_mm_loadu_pd(state.l1));
  __m256d y1 = BothHalves(_mm_loadu_pd(state.y1));
  int i = 0;
  for (; i + kBlock <= frames; i += kBlock) {
    const __m128i words = kFromMix
                              ? MixWords(mix + 2 * i)
                              : _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * i));
    const __m256d x01 = _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
    const __m256d x23 = _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16));
    const __m256d x_01 = _mm256_permute2f128_pd(before, x01, 0x21);  // frames -1, 0
    const __m256d x12 = _mm256_permute2f128_pd(x01, x23, 0x21);
    const __m256d w01 = kLowpass ? _mm256_add_pd(x01, x_01) : _mm256_sub_pd(x01, x_01);
    const __m256d w23 = kLowpass ? _mm256_add_pd(x23, x12) : _mm256_sub_pd(x23, x12);
    const __m256d w0 = Low(w01), w1 = High(w01), w2 = Low(w23), w3 = High(w23);

    __m256d y01 = _mm256_add_pd(_mm256_mul_pd(h01_0, w0), _mm256_mul_pd(h01_1, w1));
    __m256d y23 = _mm256_add_pd(_mm256_mul_pd(h23_0, w0), _mm256_mul_pd(h23_1, w1));
    y23 = _mm256_add_pd(y23, _mm256_mul_pd(h23_2, w2));
    y23 = _mm256_add_pd(y23, _mm256_mul_pd(h23_3, w3));
    if constexpr (kLowpass) {
      y01 = _mm256_add_pd(y01, _mm256_mul_pd(q01, l1));
      y23 = _mm256_add_pd(y23, _mm256_mul_pd(q23, l1));
    }
    if constexpr (kCoupling) {
      y01 = _mm256_add_pd(y01, _mm256_mul_pd(p01, y1));
      y23 = _mm256_add_pd(y23, _mm256_mul_pd(p23, y1));
    }
    if constexpr (kLowpass && kCoupling) {
      // (even frames | odd frames), then the two added.
      const __m256d parts = _mm256_add_pd(_mm256_mul_pd(lw01, w01), _mm256_mul_pd(lw23, w23));
      const __m128d sum =
          _mm_add_pd(_mm256_castpd256_pd128(parts), _mm256_extractf128_pd(parts, 1));
      l1 =
          BothHalves(_mm_add_pd(sum, _mm_mul_pd(lowpass_from_lowpass, _mm256_castpd256_pd128(l1))));
    } else if constexpr (kLowpass) {
      l1 = High(y23);
    }
    if constexpr (kCoupling) y1 = High(y23);
    before = x23;
    // Rounded to nearest (the default rounding mode), saturated by the pack.
    const __m128i whole = _mm_packs_epi32(_mm256_cvtpd_epi32(y01), _mm256_cvtpd_epi32(y23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 2 * i), whole);
  }
  if (i > 0) {
    const __m128d last = _mm256_extractf128_pd(before, 1);
    _mm_storeu_pd(state.x1, last);
    _mm_storeu_pd(state.l1, kLowpass ? _mm256_castpd256_pd128(l1) : last);
    if constexpr (kCoupling) _mm_storeu_pd(state.y1, _mm256_castpd256_pd128(y1));
  }
  return i;
}

}  // namespace

bool OutputStageHasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

template <bool kLowpass, bool kCoupling, bool kFromMix>
int RunOutputBlocksAvx(const OutputBlockWeights& weights, OutputState& state,
                       const std::int32_t* mix, std::int16_t* samples, int frames) {
  return Blocks<kLowpass, kCoupling, kFromMix>(weights, state, mix, samples, frames);
}

}  // namespace platform::gf1

#else

namespace platform::gf1 {

bool OutputStageHasAvx() {
  return false;
}

// Never chosen here: OutputStageHasAvx says no.
template <bool kLowpass, bool kCoupling, bool kFromMix>
int RunOutputBlocksAvx(const OutputBlockWeights&, OutputState&, const std::int32_t*, std::int16_t*,
                       int) {
  return 0;
}

}  // namespace platform::gf1

#endif

namespace platform::gf1 {

#define KROL_OUTPUT_BLOCKS(kLowpass, kCoupling, kFromMix)         \
  template int RunOutputBlocksAvx<kLowpass, kCoupling, kFromMix>( \
      const OutputBlockWeights&, OutputState&, const std::int32_t*, std::int16_t*, int);
KROL_OUTPUT_BLOCKS(true, true, false)
KROL_OUTPUT_BLOCKS(true, false, false)
KROL_OUTPUT_BLOCKS(false, true, false)
KROL_OUTPUT_BLOCKS(true, true, true)
KROL_OUTPUT_BLOCKS(true, false, true)
KROL_OUTPUT_BLOCKS(false, true, true)
#undef KROL_OUTPUT_BLOCKS

}  // namespace platform::gf1
