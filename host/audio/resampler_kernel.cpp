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
[[gnu::always_inline]] inline void AddProducts(V& sum, const float* x, const float* w) {
  V xs, ws;
  std::memcpy(&xs, x, sizeof xs);
  std::memcpy(&ws, w, sizeof ws);
  sum += xs * ws;
}

// Sixteen running sums, sum k taking floats k, k + 16, k + 32 ... of the window times its
// weights, then added up in one fixed order: k + 8 onto k, then k + 4 onto k, then k + 2 onto
// k, leaving left and right in sums 0 and 1. Four sums of four lanes here, two of eight in WideDot:
// the same additions, so the same bits. `n` (2 x taps) is a multiple of 8. (No vector passes
// through a call: the two builds' calling conventions for them differ.)
[[gnu::always_inline]] inline Frame BaselineDot(const float* x, const float* w, std::size_t n) {
  Lanes4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    AddProducts(a0, x + j, w + j);
    AddProducts(a1, x + j + 4, w + j + 4);
    AddProducts(a2, x + j + 8, w + j + 8);
    AddProducts(a3, x + j + 12, w + j + 12);
  }
  if (j < n) {
    AddProducts(a0, x + j, w + j);
    AddProducts(a1, x + j + 4, w + j + 4);
  }
  const Lanes4 s = (a0 + a2) + (a1 + a3);
  return s + __builtin_shufflevector(s, s, 2, 3, 2, 3);
}

[[gnu::always_inline]] inline Frame WideDot(const float* x, const float* w, std::size_t n) {
  Lanes8 a = {}, b = {};
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    AddProducts(a, x + j, w + j);
    AddProducts(b, x + j + 8, w + j + 8);
  }
  if (j < n) AddProducts(a, x + j, w + j);
  const Lanes8 t = a + b;
  const Lanes4 s =
      __builtin_shufflevector(t, t, 0, 1, 2, 3) + __builtin_shufflevector(t, t, 4, 5, 6, 7);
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
  const std::size_t n = 2 * taps;
  std::size_t first = at.first;
  std::uint64_t phase = at.phase;
  std::size_t made = 0;
  if (!filter.interpolated()) {
    for (; made < limit && first + taps <= frames; ++made) {
      Store(V::Dot(input + 2 * first, filter.row(phase), n), out + 2 * made);
      first += step.whole;
      phase += step.numerator;
      if (phase >= step.denominator) phase -= step.denominator, ++first;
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
