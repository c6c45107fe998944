#include "platform/gus/output_stage.h"

#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gf1 {

void OutputStage::SetRate(double rate, double lowpass_hz, double coupling_hz) {
  const double k = std::tan(std::numbers::pi * lowpass_hz / rate);
  b_ = k / (1 + k);
  a_ = (1 - k) / (1 + k);
  const double c = std::tan(std::numbers::pi * coupling_hz / rate);
  g_ = 1 / (1 + c);
  p_ = (1 - c) / (1 + c);
}

void OutputStage::Process(std::int16_t* samples, int frames) {
  if (lowpass_ && coupling_) {
    Run<true, true>(samples, frames);
  } else if (lowpass_) {
    Run<true, false>(samples, frames);
  } else if (coupling_) {
    Run<false, true>(samples, frames);
  }
}

#if defined(__SSE2__)
// One frame per step, left and right in the two lanes of a register. The two recursions are
// independent chains, so they overlap; each is one multiply and one add long.
template <bool kLowpass, bool kCoupling>
void OutputStage::Run(std::int16_t* samples, int frames) {
  const __m128d b = _mm_set1_pd(b_), a = _mm_set1_pd(a_);
  const __m128d g = _mm_set1_pd(g_), p = _mm_set1_pd(p_);
  __m128d x1 = _mm_loadu_pd(x1_), l1 = _mm_loadu_pd(l1_), y1 = _mm_loadu_pd(y1_);
  for (int i = 0; i < frames; ++i) {
    std::int32_t pair;
    std::memcpy(&pair, samples + 2 * i, 4);
    __m128i words = _mm_cvtsi32_si128(pair);
    words = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
    const __m128d x = _mm_cvtepi32_pd(words);
    __m128d l = x;
    if constexpr (kLowpass) {
      l = _mm_add_pd(_mm_mul_pd(b, _mm_add_pd(x, x1)), _mm_mul_pd(a, l1));
      x1 = x;
    }
    __m128d y = l;
    if constexpr (kCoupling) {
      y = _mm_add_pd(_mm_mul_pd(g, _mm_sub_pd(l, l1)), _mm_mul_pd(p, y1));
      y1 = y;
    }
    l1 = l;
    // Rounded to nearest (the default rounding mode); |y| stays far below 2^31.
    const __m128i whole = _mm_cvtpd_epi32(y);
    pair = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    std::memcpy(samples + 2 * i, &pair, 4);
  }
  _mm_storeu_pd(x1_, x1);
  _mm_storeu_pd(l1_, l1);
  _mm_storeu_pd(y1_, y1);
}
#else
template <bool kLowpass, bool kCoupling>
void OutputStage::Run(std::int16_t* samples, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      const double x = samples[2 * i + side];
      double l = x;
      if constexpr (kLowpass) {
        l = b_ * (x + x1_[side]) + a_ * l1_[side];
        x1_[side] = x;
      }
      double y = l;
      if constexpr (kCoupling) {
        y = g_ * (l - l1_[side]) + p_ * y1_[side];
        y1_[side] = y;
      }
      l1_[side] = l;
      samples[2 * i + side] =
          static_cast<std::int16_t>(std::lrint(std::fmin(std::fmax(y, -32768.0), 32767.0)));
    }
  }
}
#endif

}  // namespace platform::gf1
