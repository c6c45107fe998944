// Float lanes as both builds of the resampler's loops use them, and how four frames of sums
// become output. Only for the loops' own files: everything here is inlined into each build.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host::resampler_lanes {

// Four, eight or sixteen float lanes: SSE2 for baseline x86-64, AVX2 and AVX-512 where the
// processor has them. (No vector wider than 16 bytes passes through a call: the builds'
// calling conventions for them differ.)
typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes16 __attribute__((vector_size(64)));

template <typename V>
[[gnu::always_inline]] inline void Load(V& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

// Four frames' sums before rounding: left and right of frame k in lane k.
struct Sums {
  Lanes4 left, right;
};

// The first kCount (1 .. 4) of four frames, interleaved.
template <std::size_t kCount>
[[gnu::always_inline]] inline void Store(const Sums& s, std::int16_t* out) {
#if defined(__SSE2__)
  // Saturating to 16 bits: left 0..3, right 0..3, then the pairs side by side.
  const __m128i both = _mm_packs_epi32(_mm_cvtps_epi32(static_cast<__m128>(s.left)),
                                       _mm_cvtps_epi32(static_cast<__m128>(s.right)));
  const __m128i frames = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
  std::memcpy(out, &frames, 4 * kCount);
#else
  for (std::size_t k = 0; k < kCount; ++k) {
    out[2 * k] =
        static_cast<std::int16_t>(std::clamp(std::nearbyint(s.left[k]), -32768.0f, 32767.0f));
    out[2 * k + 1] =
        static_cast<std::int16_t>(std::clamp(std::nearbyint(s.right[k]), -32768.0f, 32767.0f));
  }
#endif
}

[[gnu::always_inline]] inline void Store(const Sums& s, std::size_t count, std::int16_t* out) {
  switch (count) {
    case 1:
      return Store<1>(s, out);
    case 2:
      return Store<2>(s, out);
    case 3:
      return Store<3>(s, out);
    default:
      return Store<4>(s, out);
  }
}

}  // namespace host::resampler_lanes
