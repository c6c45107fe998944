#include "host/audio/resampler_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// Four or eight float lanes: SSE2 for baseline x86-64, AVX2 where the processor has it.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));

// An output frame before rounding: left and right in lanes 0 and 1.
using Frame = Lanes4;

template <typename V>
[[gnu::always_inline]] inline void Load(V& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

// Sixteen running sums over the window (frames interleaved left, right), sum k taking floats
// k, k + 16, k + 32 ... times their tap's weight, then added up in one fixed order: k + 8 onto
// k, then k + 4 onto k, then k + 2 onto k, leaving left and right in sums 0 and 1. Four sums
// of four lanes here, two of eight in WideDot: the same additions, so the same bits. `taps` is
// a multiple of 4. (No 32-byte vector passes through a call: the two builds' calling
// conventions for them differ.)
[[gnu::always_inline]] inline Frame BaselineDot(const float* x, const float* w, std::size_t taps) {
  Lanes4 a0 = {}, a1 = {}, a2 = {}, a3 = {}, u, v, x0, x1, x2, x3;
  std::size_t t = 0;
  for (; t + 8 <= taps; t += 8) {
    Load(u, w + t), Load(v, w + t + 4);
    Load(x0, x + 2 * t), Load(x1, x + 2 * t + 4), Load(x2, x + 2 * t + 8);
    Load(x3, x + 2 * t + 12);
    a0 += x0 * __builtin_shufflevector(u, u, 0, 0, 1, 1);
    a1 += x1 * __builtin_shufflevector(u, u, 2, 2, 3, 3);
    a2 += x2 * __builtin_shufflevector(v, v, 0, 0, 1, 1);
    a3 += x3 * __builtin_shufflevector(v, v, 2, 2, 3, 3);
  }
  if (t < taps) {
    Load(u, w + t), Load(x0, x + 2 * t), Load(x1, x + 2 * t + 4);
    a0 += x0 * __builtin_shufflevector(u, u, 0, 0, 1, 1);
    a1 += x1 * __builtin_shufflevector(u, u, 2, 2, 3, 3);
  }
  const Lanes4 s = (a0 + a2) + (a1 + a3);
  return s + __builtin_shufflevector(s, s, 2, 3, 2, 3);
}

[[gnu::always_inline]] inline Frame WideDot(const float* x, const float* w, std::size_t taps) {
  Lanes8 a = {}, b = {}, u, x0, x1;
  Lanes4 h;
  std::size_t t = 0;
  for (; t + 8 <= taps; t += 8) {
    Load(u, w + t), Load(x0, x + 2 * t), Load(x1, x + 2 * t + 8);
    a += x0 * __builtin_shufflevector(u, u, 0, 0, 1, 1, 2, 2, 3, 3);
    b += x1 * __builtin_shufflevector(u, u, 4, 4, 5, 5, 6, 6, 7, 7);
  }
  if (t < taps) {
    Load(h, w + t), Load(x0, x + 2 * t);
    a += x0 * __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3);
  }
  const Lanes8 t8 = a + b;
  const Lanes4 s =
      __builtin_shufflevector(t8, t8, 0, 1, 2, 3) + __builtin_shufflevector(t8, t8, 4, 5, 6, 7);
  return s + __builtin_shufflevector(s, s, 2, 3, 2, 3);
}

struct Baseline {
  [[gnu::always_inline]] static Frame Dot(const float* x, const float* w, std::size_t n) {
    return BaselineDot(x, w, n);
  }
};
struct Wide {
  [[gnu::always_inline]] static Frame Dot(const float* x, const float* w, std::size_t n) {
    return WideDot(x, w, n);
  }
};

[[gnu::always_inline]] inline Frame Blend(Frame a, Frame b, float t) {
  return a + t * (b - a);
}

[[gnu::always_inline]] inline void Store(Frame frame, std::int16_t* out) {
#if defined(__SSE2__)
  const __m128i whole = _mm_cvtps_epi32(static_cast<__m128>(frame));
  const int packed = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));  // saturates
  std::memcpy(out, &packed, 4);
#else
  for (int c = 0; c < 2; ++c)
    out[c] = static_cast<std::int16_t>(std::clamp(std::nearbyint(frame[c]), -32768.0f, 32767.0f));
#endif
}

template <typename V>
[[gnu::always_inline]] inline std::size_t Loop(const ResamplerFilter& filter, const float* input,
                                               std::size_t frames, ResamplePosition& at,
                                               std::size_t limit, std::int16_t* out) {
  const ResampleStep step = filter.step();
  const auto taps = static_cast<std::size_t>(filter.taps());
  const std::size_t n = taps;
  std::size_t first = at.first;
  std::uint64_t phase = at.phase;
  std::size_t row = at.row;
  std::size_t made = 0;
  if (!filter.interpolated()) {
    const std::size_t rows = filter.rows();
    for (; made < limit && first + taps <= frames; ++made) {
      Store(V::Dot(input + 2 * first, filter.row(row), n), out + 2 * made);
      first += step.whole;
      phase += step.numerator;
      if (phase >= step.denominator) phase -= step.denominator, ++first;
      if (++row == rows) row = 0;
    }
  } else {
    constexpr auto kRows = static_cast<std::uint64_t>(ResamplerFilter::kInterpolatedRows);
    const auto denominator = static_cast<double>(step.denominator);
    for (; made < limit && first + taps <= frames; ++made) {
      const std::uint64_t scaled = phase * kRows;
      const std::uint64_t row = scaled / step.denominator;
      const auto t =
          static_cast<float>(static_cast<double>(scaled % step.denominator) / denominator);
      const float* x = input + 2 * first;
      Store(Blend(V::Dot(x, filter.row(row), n), V::Dot(x, filter.row(row + 1), n), t),
            out + 2 * made);
      first += step.whole;
      phase += step.numerator;
      if (phase >= step.denominator) phase -= step.denominator, ++first;
    }
  }
  at.first = first;
  at.phase = phase;
  at.row = row;
  return made;
}

std::size_t BaselineRun(const ResamplerFilter& filter, const float* input, std::size_t frames,
                        ResamplePosition& at, std::size_t limit, std::int16_t* out) {
  return Loop<Baseline>(filter, input, frames, at, limit, out);
}

#if defined(__x86_64__)
#define KROL_WIDE_KERNEL 1
// AVX2 without FMA: a fused multiply-add would round differently from the baseline.
[[gnu::target("avx2")]] std::size_t WideRun(const ResamplerFilter& filter, const float* input,
                                            std::size_t frames, ResamplePosition& at,
                                            std::size_t limit, std::int16_t* out) {
  return Loop<Wide>(filter, input, frames, at, limit, out);
}
#endif

}  // namespace

void SamplesToFloats(const std::int16_t* samples, std::size_t count, float* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    // Each 16-bit sample into the top of a 32-bit lane, shifted down with its sign.
    _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)));
    _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)));
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<float>(samples[i]);
}

bool WideKernelAvailable() {
#if defined(KROL_WIDE_KERNEL)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

std::size_t ResampleRun(const ResamplerFilter& filter, const float* input, std::size_t frames,
                        ResamplePosition& at, std::size_t limit, std::int16_t* out,
                        KernelPath path) {
#if defined(KROL_WIDE_KERNEL)
  if (path != KernelPath::kBaseline && WideKernelAvailable())
    return WideRun(filter, input, frames, at, limit, out);
#endif
  return BaselineRun(filter, input, frames, at, limit, out);
}

}  // namespace host
