#include "host/audio/resampler_kernel.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "host/audio/resampler_grouped_kernel.h"
#include "host/audio/resampler_lanes.h"

namespace host {

namespace {

using namespace resampler_lanes;

// One dot product: a window of each channel and the row of weights for it.
struct Window {
  const float* left;
  const float* right;
  const float* weights;
};

// Each channel keeps eight running sums over its window, sum j taking taps j, j + 8, j + 16 ...
// times their weights, then added up in one fixed order: j + 4 onto j, then j + 2 onto j, then
// j + 1 onto j. Pairs of four lanes here, eight lanes in the wide build: the same additions, so
// the same bits. Four dots at a time share the last two steps (and the rounding after them).
// `taps` is a multiple of 4. (No 32-byte vector passes through a call: the two builds' calling
// conventions for them differ.)
struct Baseline {
  // A dot's sums after the first step: sum j + 4 added onto sum j, lanes 0..3.
  template <std::size_t kTaps>
  [[gnu::always_inline]] static void Dot(const Window& d, std::size_t runtime_taps, Lanes4& left,
                                         Lanes4& right) {
    const std::size_t taps = kTaps ? kTaps : runtime_taps;
    Lanes4 l0 = {}, l1 = {}, r0 = {}, r1 = {}, u0, u1, x0, x1, y0, y1;
    std::size_t t = 0;
#pragma GCC unroll 16
    for (; t + 8 <= taps; t += 8) {
      Load(u0, d.weights + t), Load(u1, d.weights + t + 4);
      Load(x0, d.left + t), Load(x1, d.left + t + 4);
      Load(y0, d.right + t), Load(y1, d.right + t + 4);
      l0 += x0 * u0, l1 += x1 * u1;
      r0 += y0 * u0, r1 += y1 * u1;
    }
    if (t < taps) {
      Load(u0, d.weights + t), Load(x0, d.left + t), Load(y0, d.right + t);
      l0 += x0 * u0, r0 += y0 * u0;
    }
    left = l0 + l1;
    right = r0 + r1;
  }

  // The other two steps for four dots' sums, dot d into lane d.
  [[gnu::always_inline]] static Lanes4 Across(const Lanes4 (&s)[4]) {
    const Lanes4 ab = __builtin_shufflevector(s[0], s[1], 0, 1, 4, 5) +
                      __builtin_shufflevector(s[0], s[1], 2, 3, 6, 7);
    const Lanes4 cd = __builtin_shufflevector(s[2], s[3], 0, 1, 4, 5) +
                      __builtin_shufflevector(s[2], s[3], 2, 3, 6, 7);
    return __builtin_shufflevector(ab, cd, 0, 2, 4, 6) +
           __builtin_shufflevector(ab, cd, 1, 3, 5, 7);
  }

  template <std::size_t kTaps>
  [[gnu::always_inline]] static Sums Dots(const Window (&d)[4], std::size_t taps) {
    Lanes4 left[4], right[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) Dot<kTaps>(d[k], taps, left[k], right[k]);
    return {Across(left), Across(right)};
  }
};

struct Wide {
  // A dot's sums after the first step: left in lanes 0..3, right in lanes 4..7.
  template <std::size_t kTaps>
  [[gnu::always_inline]] static void Dot(const Window& d, std::size_t runtime_taps, Lanes8& sums) {
    const std::size_t taps = kTaps ? kTaps : runtime_taps;
    Lanes8 l = {}, r = {}, u, x, y;
    std::size_t t = 0;
#pragma GCC unroll 16
    for (; t + 8 <= taps; t += 8) {
      Load(u, d.weights + t), Load(x, d.left + t), Load(y, d.right + t);
      l += x * u;
      r += y * u;
    }
    Lanes8 low = __builtin_shufflevector(l, r, 0, 1, 2, 3, 8, 9, 10, 11);
    const Lanes8 high = __builtin_shufflevector(l, r, 4, 5, 6, 7, 12, 13, 14, 15);
    if (t < taps) {
      // The last four taps belong to sums 0..3 of each channel, the low lanes.
      Lanes4 w4, x4, y4;
      Load(w4, d.weights + t), Load(x4, d.left + t), Load(y4, d.right + t);
      low += __builtin_shufflevector(x4, y4, 0, 1, 2, 3, 4, 5, 6, 7) *
             __builtin_shufflevector(w4, w4, 0, 1, 2, 3, 0, 1, 2, 3);
    }
    sums = low + high;
  }

  template <std::size_t kTaps>
  [[gnu::always_inline]] static Sums Dots(const Window (&d)[4], std::size_t taps) {
    Lanes8 s[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) Dot<kTaps>(d[k], taps, s[k]);
    const Lanes8 ab = __builtin_shufflevector(s[0], s[1], 0, 1, 8, 9, 4, 5, 12, 13) +
                      __builtin_shufflevector(s[0], s[1], 2, 3, 10, 11, 6, 7, 14, 15);
    const Lanes8 cd = __builtin_shufflevector(s[2], s[3], 0, 1, 8, 9, 4, 5, 12, 13) +
                      __builtin_shufflevector(s[2], s[3], 2, 3, 10, 11, 6, 7, 14, 15);
    const Lanes8 all = __builtin_shufflevector(ab, cd, 0, 2, 8, 10, 4, 6, 12, 14) +
                       __builtin_shufflevector(ab, cd, 1, 3, 9, 11, 5, 7, 13, 15);
    return {__builtin_shufflevector(all, all, 0, 1, 2, 3),
            __builtin_shufflevector(all, all, 4, 5, 6, 7)};
  }
};

// kTaps: the filter's taps where the build knows them (the loops then unroll), else 0.
template <typename V, std::size_t kTaps>
[[gnu::always_inline]] inline std::size_t Loop(const ResamplerFilter& filter, const float* left,
                                               const float* right, std::size_t frames,
                                               ResamplePosition& at, std::size_t limit,
                                               std::int16_t* out) {
  const ResampleStep step = filter.step();
  const std::size_t taps = kTaps ? kTaps : static_cast<std::size_t>(filter.taps());
  std::size_t first = at.first;
  std::uint64_t phase = at.phase;
  std::size_t row = at.row;
  std::size_t made = 0;
  const auto advance = [&]() __attribute__((always_inline)) {
    first += step.whole;
    phase += step.numerator;
    if (phase >= step.denominator) phase -= step.denominator, ++first;
  };
  // Up to four frames a round; a round with fewer repeats its last window to fill the four.
  Window d[4];
  if (!filter.interpolated()) {
    const float* const table = filter.row(0);
    const float* const end = filter.row(filter.rows());
    const float* weights = filter.row(row);
    const std::size_t stride = filter.stride();
    const auto next = [&]() __attribute__((always_inline)) {
      const Window window{left + first, right + first, weights};
      advance();
      weights += stride;
      if (weights == end) weights = table;
      return window;
    };
    // Four frames a round while four more are wanted and fit, their windows found from the
    // row's offsets (no stepping of the phase); `base` is where row 0's window would be, taken
    // modulo 2^64.
    const std::uint64_t* const offsets = filter.offsets();
    const std::size_t rows = filter.rows();
    std::size_t r = row;
    std::size_t base = first - offsets[r];
    while (made + 4 <= limit && base + offsets[r + 3] + taps <= frames) {
      Window four[4];
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at_k = base + offsets[r + k];
        four[k] = {left + at_k, right + at_k, weights + k * stride};
      }
      Store<4>(V::template Dots<kTaps>(four, taps), out + 2 * made);
      made += 4;
      r += 4;
      weights += 4 * stride;
      while (r >= rows) r -= rows, base += offsets[rows], weights -= rows * stride;
    }
    first = base + offsets[r];
    phase = r * step.numerator % step.denominator;
    for (;;) {
      std::size_t n = 0;
      for (; n < 4 && made + n < limit && first + taps <= frames; ++n) d[n] = next();
      if (n == 0) break;
      for (std::size_t k = n; k < 4; ++k) d[k] = d[n - 1];
      Store(V::template Dots<kTaps>(d, taps), n, out + 2 * made);
      made += n;
    }
    row = static_cast<std::size_t>(weights - table) / stride;
  } else {
    // Two frames a round, each between the rows around its phase.
    constexpr auto kRows = static_cast<std::uint64_t>(ResamplerFilter::kInterpolatedRows);
    const auto denominator = static_cast<double>(step.denominator);
    Lanes4 t = {};
    const auto next = [&](std::size_t k) __attribute__((always_inline)) {
      const std::uint64_t scaled = phase * kRows;
      const std::uint64_t below = scaled / step.denominator;
      t[k] = static_cast<float>(static_cast<double>(scaled % step.denominator) / denominator);
      d[2 * k] = {left + first, right + first, filter.row(below)};
      d[2 * k + 1] = {left + first, right + first, filter.row(below + 1)};
      advance();
    };
    const auto blended = [&]() __attribute__((always_inline)) {
      const Sums s = V::template Dots<kTaps>(d, taps);
      const auto blend = [&](Lanes4 v) __attribute__((always_inline)) {
        const Lanes4 a = __builtin_shufflevector(v, v, 0, 2, 0, 2);
        const Lanes4 b = __builtin_shufflevector(v, v, 1, 3, 1, 3);
        return a + t * (b - a);
      };
      return Sums{blend(s.left), blend(s.right)};
    };
    const std::size_t reach = step.whole + 1 + taps;
    while (made + 2 <= limit && first + reach <= frames) {
      next(0), next(1);
      Store<2>(blended(), out + 2 * made);
      made += 2;
    }
    for (; made < limit && first + taps <= frames; ++made) {
      next(0);
      d[2] = d[0], d[3] = d[1];
      Store<1>(blended(), out + 2 * made);
    }
  }
  at.first = first;
  at.phase = phase;
  at.row = row;
  return made;
}

// The tap counts of the card's rates against the usual sink rates: 36 for 44,100 -> 48,000, 68
// for most of the rest.
template <typename V>
[[gnu::always_inline]] inline std::size_t Dispatch(const ResamplerFilter& filter, const float* left,
                                                   const float* right, std::size_t frames,
                                                   ResamplePosition& at, std::size_t limit,
                                                   std::int16_t* out) {
  switch (filter.taps()) {
    case 24:
      return Loop<V, 24>(filter, left, right, frames, at, limit, out);
    case 28:
      return Loop<V, 28>(filter, left, right, frames, at, limit, out);
    case 36:
      return Loop<V, 36>(filter, left, right, frames, at, limit, out);
    case 40:
      return Loop<V, 40>(filter, left, right, frames, at, limit, out);
    case 68:
      return Loop<V, 68>(filter, left, right, frames, at, limit, out);
    default:
      return Loop<V, 0>(filter, left, right, frames, at, limit, out);
  }
}

std::size_t BaselineRun(const ResamplerFilter& filter, const float* left, const float* right,
                        std::size_t frames, ResamplePosition& at, std::size_t limit,
                        std::int16_t* out) {
  return Dispatch<Baseline>(filter, left, right, frames, at, limit, out);
}

#if defined(__x86_64__)
#define KROL_WIDE_KERNEL 1
// AVX2 without FMA: a fused multiply-add would round differently from the baseline.
[[gnu::target("avx2")]] std::size_t WideRun(const ResamplerFilter& filter, const float* left,
                                            const float* right, std::size_t frames,
                                            ResamplePosition& at, std::size_t limit,
                                            std::int16_t* out) {
  return Dispatch<Wide>(filter, left, right, frames, at, limit, out);
}
#endif

}  // namespace

namespace {

// A frame to a 32-bit lane: left in its low half, right in its high half, each shifted down
// with its sign.
void BaselineSamplesToChannels(const std::int16_t* samples, std::size_t frames, float* left,
                               float* right) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= frames; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * i));
    _mm_storeu_ps(left + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16)));
    _mm_storeu_ps(right + i, _mm_cvtepi32_ps(_mm_srai_epi32(v, 16)));
  }
#endif
  for (; i < frames; ++i) {
    left[i] = static_cast<float>(samples[2 * i]);
    right[i] = static_cast<float>(samples[2 * i + 1]);
  }
}

#if defined(KROL_WIDE_KERNEL)
[[gnu::target("avx2")]] void WideSamplesToChannels(const std::int16_t* samples, std::size_t frames,
                                                   float* left, float* right) {
  std::size_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 2 * i));
    _mm256_storeu_ps(left + i, _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16)));
    _mm256_storeu_ps(right + i, _mm256_cvtepi32_ps(_mm256_srai_epi32(v, 16)));
  }
  BaselineSamplesToChannels(samples + 2 * i, frames - i, left + i, right + i);
}
#endif

}  // namespace

void SamplesToChannels(const std::int16_t* samples, std::size_t frames, float* left, float* right) {
#if defined(KROL_WIDE_KERNEL)
  if (WideKernelAvailable()) return WideSamplesToChannels(samples, frames, left, right);
#endif
  BaselineSamplesToChannels(samples, frames, left, right);
}

bool WideKernelAvailable() {
#if defined(KROL_WIDE_KERNEL)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

bool WidestKernelAvailable() {
#if defined(KROL_WIDE_KERNEL)
  static const bool available = __builtin_cpu_supports("avx512f");
  return available;
#else
  return false;
#endif
}

std::size_t ResampleRun(const ResamplerFilter& filter, const float* left, const float* right,
                        std::size_t frames, ResamplePosition& at, std::size_t limit,
                        std::int16_t* out, KernelPath path, KernelForm form) {
  if (path == KernelPath::kBest) {
    path = WidestKernelAvailable() ? KernelPath::kWidest
           : WideKernelAvailable() ? KernelPath::kWide
                                   : KernelPath::kBaseline;
  }
  if (filter.groups() != nullptr && form == KernelForm::kBest)
    return GroupedRun(filter, left, right, frames, at, limit, out, path);
  const std::size_t frame = at.frame;
  std::size_t made = 0;
#if defined(KROL_WIDE_KERNEL)
  // The row-by-row loop has no AVX-512 build: AVX2 serves there.
  if (path != KernelPath::kBaseline && WideKernelAvailable())
    made = WideRun(filter, left, right, frames, at, limit, out);
  else
#endif
    made = BaselineRun(filter, left, right, frames, at, limit, out);
  // Row by row on a grouped table: keep the place in the groups' cycle.
  if (filter.groups() != nullptr) at.frame = (frame + made) % filter.groups()->cycle();
  return made;
}

}  // namespace host
