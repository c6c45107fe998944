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

// The block's input terms: each frame with the one before (the low-pass), or less it (the
// coupling alone).
template <bool kLowpass>
KROL_AVX512 inline __m512d Pairs(__m512d frames, __m512d before) {
  return kLowpass ? _mm512_add_pd(frames, before) : _mm512_sub_pd(frames, before);
}

// Four frames of the mix in whole steps, saturated to 16 bits.
KROL_AVX512 inline __m256i MixSteps(const std::int32_t* mix) {
  const __m256i steps = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix)),
                                          kMixFractionBits);
  return _mm256_min_epi32(_mm256_max_epi32(steps, _mm256_set1_epi32(-32768)),
                          _mm256_set1_epi32(32767));
}

// The weights in registers.
struct Weights {
  __m512d h0, h1, h2, h3;  // y[k] from w[k - m], by m, in every quarter
  __m512d from_lowpass, from_output, lowpass_from_w;
  __m512d lowpass_l1;
};

KROL_AVX512 inline Weights WeightsIn(const OutputBlockWeights& weights) {
  const double* h = weights.output_from_input;
  return {_mm512_set1_pd(h[0]),
          _mm512_set1_pd(h[1]),
          _mm512_set1_pd(h[2]),
          _mm512_set1_pd(h[3]),
          _mm512_loadu_pd(weights.output_from_lowpass_sides),
          _mm512_loadu_pd(weights.output_from_output_sides),
          _mm512_loadu_pd(weights.lowpass_from_input_sides),
          _mm512_set1_pd(weights.lowpass_from_lowpass)};
}

// A block's inputs: the frames, the input terms w and w moved up by one to three frames.
struct Terms {
  __m512d x, w, w_1, w_2, w_3;
};

template <bool kLowpass, bool kFromMix>
KROL_AVX512 inline Terms TermsOf(const std::int32_t* mix, const std::int16_t* samples,
                                 __m512d before) {
  Terms t;
  t.x = _mm512_cvtepi32_pd(
      kFromMix ? MixSteps(mix)
               : _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples))));
  // Each moved term from the inputs moved up, side by side rather than one move after the
  // other; the frames moved in from below get no weight.
  const __m512d x_1 = Up<1>(t.x, before), x_2 = Up<2>(t.x, before), x_3 = Up<3>(t.x, before);
  t.w = Pairs<kLowpass>(t.x, x_1);
  t.w_1 = Pairs<kLowpass>(x_1, x_2);
  t.w_2 = Pairs<kLowpass>(x_2, x_3);
  t.w_3 = Pairs<kLowpass>(x_3, before);
  return t;
}

// What a block takes from its inputs alone: the outputs' sums before the state comes in, and
// with both filters the low-pass state's.
struct Sums {
  __m512d outputs, lowpass;
};

template <bool kLowpass, bool kCoupling>
KROL_AVX512 inline Sums SumsOf(const Terms& t, const Weights& c) {
  Sums s;
  // In quarter k the products of w[0], w[1], ... come in that order, from w_k, w_(k-1), ...
  __m512d y =
      _mm512_add_pd(_mm512_maskz_mul_pd(0xc0, c.h3, t.w_3), _mm512_maskz_mul_pd(0xf0, c.h2, t.w_2));
  y = _mm512_add_pd(y, _mm512_maskz_mul_pd(0xfc, c.h1, t.w_1));
  s.outputs = _mm512_add_pd(y, _mm512_mul_pd(c.h0, t.w));
  if constexpr (kLowpass && kCoupling) {
    // (0 + 2 | 1 + 3 | 2 + 0 | 3 + 1), then even and odd added in every quarter.
    const __m512d parts = _mm512_mul_pd(c.lowpass_from_w, t.w);
    const __m512d halves = _mm512_add_pd(parts, _mm512_shuffle_f64x2(parts, parts, 0x4e));
    s.lowpass = _mm512_add_pd(halves, _mm512_shuffle_f64x2(halves, halves, 0xb1));
  }
  return s;
}

// The state comes in last, and the block's outputs go out.
template <bool kLowpass, bool kCoupling>
KROL_AVX512 inline void Finish(const Sums& s, const Weights& c, __m512d& l1, __m512d& y1,
                               std::int16_t* out) {
  __m512d y = s.outputs;
  if constexpr (kLowpass) y = _mm512_add_pd(y, _mm512_mul_pd(c.from_lowpass, l1));
  if constexpr (kCoupling) y = _mm512_add_pd(y, _mm512_mul_pd(c.from_output, y1));
  if constexpr (kLowpass && kCoupling) {
    l1 = _mm512_add_pd(s.lowpass, _mm512_mul_pd(c.lowpass_l1, l1));
  } else if constexpr (kLowpass) {
    l1 = Spread<3>(y);
  }
  if constexpr (kCoupling) y1 = Spread<3>(y);
  // Rounded to nearest (the default rounding mode), saturated as it narrows.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvtsepi32_epi16(_mm512_cvtpd_epi32(y)));
}

// Three blocks in flight: while one is finished, the next one's sums are taken and the one
// after that is loaded, so that each turn's work waits on less of the same turn's.
template <bool kLowpass, bool kCoupling, bool kFromMix>
KROL_AVX512 int Blocks(const OutputBlockWeights& weights, OutputState& state,
                       const std::int32_t* mix, std::int16_t* samples, int frames) {
  const int blocks = frames / kBlock;
  if (blocks == 0) return 0;
  const Weights c = WeightsIn(weights);
  const auto mix_at = [mix](int block) { return kFromMix ? mix + 2 * kBlock * block : nullptr; };
  const auto at = [samples](int block) { return samples + 2 * kBlock * block; };

  // The input before the block in the last quarter; the state in every quarter.
  __m512d before = Spread(kLowpass ? state.x1 : state.l1);
  __m512d l1 = Spread(state.l1);
  __m512d y1 = Spread(state.y1);
  Terms terms = TermsOf<kLowpass, kFromMix>(mix_at(0), at(0), before);
  before = terms.x;
  Sums sums = SumsOf<kLowpass, kCoupling>(terms, c);
  int b = 0;
  if (blocks > 1) {
    terms = TermsOf<kLowpass, kFromMix>(mix_at(1), at(1), before);
    before = terms.x;
    for (; b + 2 < blocks; ++b) {
      const Sums next = SumsOf<kLowpass, kCoupling>(terms, c);
      // In place the block read is two after the one written.
      terms = TermsOf<kLowpass, kFromMix>(mix_at(b + 2), at(b + 2), before);
      before = terms.x;
      Finish<kLowpass, kCoupling>(sums, c, l1, y1, at(b));
      sums = next;
    }
    const Sums next = SumsOf<kLowpass, kCoupling>(terms, c);
    Finish<kLowpass, kCoupling>(sums, c, l1, y1, at(b));
    sums = next;
    ++b;
  }
  Finish<kLowpass, kCoupling>(sums, c, l1, y1, at(b));

  const __m128d last = _mm256_extractf128_pd(_mm512_extractf64x4_pd(before, 1), 1);
  _mm_storeu_pd(state.x1, last);
  _mm_storeu_pd(state.l1, kLowpass ? _mm512_castpd512_pd128(l1) : last);
  if constexpr (kCoupling) _mm_storeu_pd(state.y1, _mm512_castpd512_pd128(y1));
  return blocks * kBlock;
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
KROL_OUTPUT_STAGE_FORMS(KROL_OUTPUT_BLOCKS)
#undef KROL_OUTPUT_BLOCKS

}  // namespace platform::gf1
