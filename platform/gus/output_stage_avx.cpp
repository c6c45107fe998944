// Two frames in one register, (left, right) of frame k in the low half and of frame k + 1 in
// the high half, so a block of four is two registers. Every output sums the same products in
// the same order as the one-frame-a-register path, so both give the same bits: frame k takes
// w[0] to w[k] in that order, from the block's inputs moved up by k - j frames, where a frame
// moved in from before the block stands with a zero weight (adding a zero product changes no
// sum).
#include "platform/gus/output_stage_paths.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <immintrin.h>

#define KROL_AVX __attribute__((target("avx")))

namespace platform::gf1 {

namespace {

constexpr int kBlock = kOutputLookAhead;

KROL_AVX inline __m256d Halves(double low, double high) {
  return _mm256_setr_pd(low, low, high, high);
}
KROL_AVX inline __m256d BothHalves(__m128d pair) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
}
KROL_AVX inline __m256d High(__m256d v) {
  return _mm256_permute2f128_pd(v, v, 0x11);
}
// The high half of `low` and the low half of `high`: two frames moved up by one.
KROL_AVX inline __m256d Between(__m256d low, __m256d high) {
  return _mm256_permute2f128_pd(low, high, 0x21);
}

// Two frames of the mix in whole steps, saturated to 16 bits.
KROL_AVX inline __m256d MixFrames(const std::int32_t* mix) {
  const __m128i steps =
      _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix)), kMixFractionBits);
  return _mm256_cvtepi32_pd(
      _mm_min_epi32(_mm_max_epi32(steps, _mm_set1_epi32(-32768)), _mm_set1_epi32(32767)));
}
KROL_AVX inline __m256d SampleFrames(const std::int16_t* samples) {
  return _mm256_cvtepi32_pd(
      _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples))));
}

template <bool kLowpass>
KROL_AVX inline __m256d Pairs(__m256d frames, __m256d before) {
  return kLowpass ? _mm256_add_pd(frames, before) : _mm256_sub_pd(frames, before);
}

// The weights in registers, frames 0, 1 and 2, 3.
struct Weights {
  __m256d y01_from_w_1, y01_from_w;                              // w moved up by 1, w
  __m256d y23_from_w_3, y23_from_w_2, y23_from_w_1, y23_from_w;  // by 3, 2, 1, w
  __m256d q01, q23, p01, p23, lw01, lw23;
  __m128d lowpass_l1;
};

KROL_AVX inline Weights WeightsIn(const OutputBlockWeights& weights) {
  const double* h = weights.output_from_input;
  return {Halves(0, h[1]),
          _mm256_set1_pd(h[0]),
          Halves(0, h[3]),
          _mm256_set1_pd(h[2]),
          _mm256_set1_pd(h[1]),
          _mm256_set1_pd(h[0]),
          _mm256_loadu_pd(weights.output_from_lowpass_sides),
          _mm256_loadu_pd(weights.output_from_lowpass_sides + 4),
          _mm256_loadu_pd(weights.output_from_output_sides),
          _mm256_loadu_pd(weights.output_from_output_sides + 4),
          _mm256_loadu_pd(weights.lowpass_from_input_sides),
          _mm256_loadu_pd(weights.lowpass_from_input_sides + 4),
          _mm_set1_pd(weights.lowpass_from_lowpass)};
}

// A block's frames and its input terms: w, and w moved up by one frame, for frames 0, 1 and
// 2, 3 (w moved up by two is w01, by three the same as by one for frames 0, 1).
struct Terms {
  __m256d x01, x23, w01, w23, w_1_01, w_1_23;
};

template <bool kLowpass, bool kFromMix>
KROL_AVX inline Terms TermsOf(const std::int32_t* mix, const std::int16_t* samples,
                              __m256d before23) {
  Terms t;
  t.x01 = kFromMix ? MixFrames(mix) : SampleFrames(samples);
  t.x23 = kFromMix ? MixFrames(mix + 4) : SampleFrames(samples + 4);
  const __m256d x_1_01 = Between(before23, t.x01), x_1_23 = Between(t.x01, t.x23);
  t.w01 = Pairs<kLowpass>(t.x01, x_1_01);
  t.w23 = Pairs<kLowpass>(t.x23, x_1_23);
  t.w_1_01 = Pairs<kLowpass>(x_1_01, before23);  // the frame before the block, then frame 0
  t.w_1_23 = Pairs<kLowpass>(x_1_23, t.x01);
  return t;
}

// What a block takes from its inputs alone: the outputs' sums before the state comes in, and
// with both filters the low-pass state's.
struct Sums {
  __m256d y01, y23;
  __m128d lowpass;
};

template <bool kLowpass, bool kCoupling>
KROL_AVX inline Sums SumsOf(const Terms& t, const Weights& c) {
  Sums s;
  s.y01 =
      _mm256_add_pd(_mm256_mul_pd(c.y01_from_w_1, t.w_1_01), _mm256_mul_pd(c.y01_from_w, t.w01));
  __m256d y23 =
      _mm256_add_pd(_mm256_mul_pd(c.y23_from_w_3, t.w_1_01), _mm256_mul_pd(c.y23_from_w_2, t.w01));
  y23 = _mm256_add_pd(y23, _mm256_mul_pd(c.y23_from_w_1, t.w_1_23));
  s.y23 = _mm256_add_pd(y23, _mm256_mul_pd(c.y23_from_w, t.w23));
  if constexpr (kLowpass && kCoupling) {
    // (even frames | odd frames), then the two added.
    const __m256d parts = _mm256_add_pd(_mm256_mul_pd(c.lw01, t.w01), _mm256_mul_pd(c.lw23, t.w23));
    s.lowpass = _mm_add_pd(_mm256_castpd256_pd128(parts), _mm256_extractf128_pd(parts, 1));
  }
  return s;
}

// The state comes in last, and the block's outputs go out.
template <bool kLowpass, bool kCoupling>
KROL_AVX inline void Finish(const Sums& s, const Weights& c, __m256d& l1, __m256d& y1,
                            std::int16_t* out) {
  __m256d y01 = s.y01, y23 = s.y23;
  if constexpr (kLowpass) {
    y01 = _mm256_add_pd(y01, _mm256_mul_pd(c.q01, l1));
    y23 = _mm256_add_pd(y23, _mm256_mul_pd(c.q23, l1));
  }
  if constexpr (kCoupling) {
    y01 = _mm256_add_pd(y01, _mm256_mul_pd(c.p01, y1));
    y23 = _mm256_add_pd(y23, _mm256_mul_pd(c.p23, y1));
  }
  if constexpr (kLowpass && kCoupling) {
    l1 = BothHalves(_mm_add_pd(s.lowpass, _mm_mul_pd(c.lowpass_l1, _mm256_castpd256_pd128(l1))));
  } else if constexpr (kLowpass) {
    l1 = High(y23);
  }
  if constexpr (kCoupling) y1 = High(y23);
  // Rounded to nearest (the default rounding mode), saturated by the pack.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packs_epi32(_mm256_cvtpd_epi32(y01), _mm256_cvtpd_epi32(y23)));
}

// Two blocks in flight: while one is summed and finished, the next one is loaded (a third, as
// on the AVX-512 path, measured no faster here and spills registers).
template <bool kLowpass, bool kCoupling, bool kFromMix>
KROL_AVX int Blocks(const OutputBlockWeights& weights, OutputState& state, const std::int32_t* mix,
                    std::int16_t* samples, int frames) {
  const int blocks = frames / kBlock;
  if (blocks == 0) return 0;
  const Weights c = WeightsIn(weights);
  const auto mix_at = [mix](int block) { return kFromMix ? mix + 2 * kBlock * block : nullptr; };
  const auto at = [samples](int block) { return samples + 2 * kBlock * block; };

  // The input before the block in the high half; the state in both.
  __m256d before = BothHalves(_mm_loadu_pd(kLowpass ? state.x1 : state.l1));
  __m256d l1 = BothHalves(_mm_loadu_pd(state.l1));
  __m256d y1 = BothHalves(_mm_loadu_pd(state.y1));
  Terms terms = TermsOf<kLowpass, kFromMix>(mix_at(0), at(0), before);
  before = terms.x23;
  int b = 0;
  for (; b + 1 < blocks; ++b) {
    const Sums sums = SumsOf<kLowpass, kCoupling>(terms, c);
    // In place the block read is the one after the one written.
    terms = TermsOf<kLowpass, kFromMix>(mix_at(b + 1), at(b + 1), before);
    before = terms.x23;
    Finish<kLowpass, kCoupling>(sums, c, l1, y1, at(b));
  }
  Finish<kLowpass, kCoupling>(SumsOf<kLowpass, kCoupling>(terms, c), c, l1, y1, at(b));

  const __m128d last = _mm256_extractf128_pd(before, 1);
  _mm_storeu_pd(state.x1, last);
  _mm_storeu_pd(state.l1, kLowpass ? _mm256_castpd256_pd128(l1) : last);
  if constexpr (kCoupling) _mm_storeu_pd(state.y1, _mm256_castpd256_pd128(y1));
  return blocks * kBlock;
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
KROL_OUTPUT_STAGE_FORMS(KROL_OUTPUT_BLOCKS)
#undef KROL_OUTPUT_BLOCKS

}  // namespace platform::gf1
