/*
 * Adds one voice's interpolated output to an interleaved left/right mix of 32-bit values while its
 * step and side gains stay constant. A run takes a fixed-point position, moves it by delta for
 * each frame and returns where it stopped, so the next run can go on from there. RunSteady takes
 * the widest path the processor flags allow, and RunSteadyOn takes the one the caller names. The
 * SSE2 loop does blocks of four frames and leaves the rest to the scalar loop. FillMix sets the
 * mix to a constant pair instead of adding to it.
 */
#include "platform/gus/steady_run.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gus/sample_point.h"

namespace platform::gf1 {

template <bool k16>
std::uint32_t RunSteadyScalar(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                              std::int32_t* mix, int frames, SideGains g) {
  for (int i = 0; i < frames; ++i) {
    const std::int32_t s = Point<k16>(dram, position);
    mix[2 * i] += Scale(s, g.left);
    mix[2 * i + 1] += Scale(s, g.right);
    // Unsigned, so it wraps modulo 2^32, and a delta holding a negative step in two's complement
    // runs backwards; Point masks the address.
    position += delta;
  }
  return position;
}

#if defined(__SSE2__)
namespace {

// Lane k: the point at `position` and its neighbour, as raw words (16-bit data) or as one word
// holding both bytes (8-bit data).
template <bool k16, int k>
inline __m128i InsertPoints(__m128i points, const std::uint8_t* dram, std::uint32_t position) {
  const std::uint32_t a = (position >> kFractionBits) & kAddressMask;
  std::uint16_t w0;
  if constexpr (k16) {
    std::uint16_t w1;
    std::memcpy(&w0, dram + WordPointAddress(a), 2);
    std::memcpy(&w1, dram + WordPointAddress((a + 1) & kAddressMask), 2);
    // The neighbour takes the lane's high word, where the multiply-add meets the weight f.
    points = _mm_insert_epi16(points, w1, 2 * k + 1);
  } else {
    // The neighbour is the byte at a + 1, unmasked, so with a at kAddressMask dram must still have
    // one readable byte after it.
    std::memcpy(&w0, dram + a, 2);
  }
  return _mm_insert_epi16(points, w0, 2 * k);
}

}  // namespace

// Four frames at a time, bit for bit the scalar result: each 32-bit lane holds a point and its
// neighbour as two 16-bit words, so one multiply-add with the weights (512 - f, f) interpolates,
// and a second one with (gain, 0) scales the result, which fits 16 bits.
template <bool k16>
std::uint32_t RunSteadySse2(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                            std::int32_t* mix, int frames, SideGains g) {
  // The multiply-add reads words as signed, so a gain must lie in 0 to 32767; its zero high word
  // cancels the sign word of s.
  const __m128i gains = _mm_set_epi32(g.right, g.left, g.right, g.left);
  const __m128i fraction_mask = _mm_set1_epi32((1 << kFractionBits) - 1);
  const __m128i whole = _mm_set1_epi32(1 << kFractionBits);
  const __m128i step4 = _mm_set1_epi32(static_cast<int>(4 * delta));
  // These lanes serve only for the fractions; addresses come from the scalar position, and both
  // must advance by four steps a turn.
  __m128i positions =
      _mm_set_epi32(static_cast<int>(position + 3 * delta), static_cast<int>(position + 2 * delta),
                    static_cast<int>(position + delta), static_cast<int>(position));
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128i points = _mm_setzero_si128();
    points = InsertPoints<k16, 0>(points, dram, position);
    points = InsertPoints<k16, 1>(points, dram, position + delta);
    points = InsertPoints<k16, 2>(points, dram, position + 2 * delta);
    points = InsertPoints<k16, 3>(points, dram, position + 3 * delta);
    position += 4 * delta;
    // The bytes move to the top of their words, the scale Point uses: b0 = 0x12 and b1 = 0x34
    // arrive as 0x3412 and leave as 0x34001200.
    if constexpr (!k16) {
      // (b1 b0) -> words (b0 << 8, b1 << 8)
      const __m128i low = _mm_and_si128(_mm_slli_epi32(points, 8), _mm_set1_epi32(0x0000FF00));
      const __m128i high =
          _mm_and_si128(_mm_slli_epi32(points, 16), _mm_set1_epi32(static_cast<int>(0xFF000000)));
      points = _mm_or_si128(low, high);
    }
    const __m128i f = _mm_and_si128(positions, fraction_mask);
    // p0 * (512 - f) + p1 * f is 512 * p0 + (p1 - p0) * f, so the shift floors just as Point does:
    // p0 = 100, p1 = 97, f = 256 gives 50432 >> 9 = 98 both ways.
    const __m128i weights = _mm_or_si128(_mm_sub_epi32(whole, f), _mm_slli_epi32(f, 16));
    positions = _mm_add_epi32(positions, step4);
    const __m128i s = _mm_srai_epi32(_mm_madd_epi16(points, weights), kFractionBits);
    // Doubling each point to (s0, s0, s1, s1) lines it up with (left, right, left, right), already
    // the order of the mix.
    const __m128i first =
        _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi32(s, s), gains), kProductShift);
    const __m128i second =
        _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi32(s, s), gains), kProductShift);
    auto* out = reinterpret_cast<__m128i*>(mix + 2 * i);
    _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), first));
    _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), second));
  }
  // Up to three frames remain, and position already stands at the first of them.
  return RunSteadyScalar<k16>(dram, position, delta, mix + 2 * i, frames - i, g);
}
#else
// Without SSE2 the name still works, through the scalar loop.
template <bool k16>
std::uint32_t RunSteadySse2(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                            std::int32_t* mix, int frames, SideGains g) {
  return RunSteadyScalar<k16>(dram, position, delta, mix, frames, g);
}
#endif

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// Runs during static initialisation, so the processor data is set up explicitly before the query.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
bool HasAvx2() {
  return false;
}
#endif

// Decided before main, so the mixer reads them without a first-use check.
const bool kAvx2 = HasAvx2();
// Must stay below kAvx2, which it reads: within a file these initialise in order of definition.
const bool kAvx512 = kAvx2 && SteadyHasAvx512();

}  // namespace

template <bool k16>
std::uint32_t RunSteady(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                        std::int32_t* mix, int frames, SideGains g) {
  if (kAvx512) return RunSteadyAvx512<k16>(dram, position, delta, mix, frames, g);
  if (kAvx2) return RunSteadyAvx2<k16>(dram, position, delta, mix, frames, g);
  return RunSteadySse2<k16>(dram, position, delta, mix, frames, g);
}

void FillMix(std::int32_t* mix, std::int32_t left, std::int32_t right, int frames) {
  if (kAvx512) {
    FillMixAvx512(mix, left, right, frames);
    return;
  }
#if defined(__SSE2__)
  // Whole registers of two frames, four frames a turn.
  const __m128i pair = _mm_set_epi32(right, left, right, left);
  // Frames round up to a multiple of four: 5 frames write 8, or 16 values, so mix needs room for
  // them.
  for (int i = 0; i < frames; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mix + 2 * i), pair);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mix + 2 * i + 4), pair);
  }
#else
  for (int i = 0; i < frames; ++i) {
    mix[2 * i] = left;
    mix[2 * i + 1] = right;
  }
#endif
}

bool SteadyPathAvailable(SteadyPath path) {
  switch (path) {
    case SteadyPath::kScalar:
    case SteadyPath::kSse2:
      return true;
    case SteadyPath::kAvx2:
      return kAvx2;
    case SteadyPath::kAvx512:
      return kAvx512;
  }
  return false;
}

// Does not check the processor: ask SteadyPathAvailable first, or an unsupported instruction may
// be run.
template <bool k16>
std::uint32_t RunSteadyOn(SteadyPath path, const std::uint8_t* dram, std::uint32_t position,
                          std::uint32_t delta, std::int32_t* mix, int frames, SideGains g) {
  switch (path) {
    case SteadyPath::kScalar:
      return RunSteadyScalar<k16>(dram, position, delta, mix, frames, g);
    case SteadyPath::kSse2:
      return RunSteadySse2<k16>(dram, position, delta, mix, frames, g);
    case SteadyPath::kAvx2:
      // Leaves the switch for the return below, so that every route ends in a return.
      break;
    case SteadyPath::kAvx512:
      return RunSteadyAvx512<k16>(dram, position, delta, mix, frames, g);
  }
  return RunSteadyAvx2<k16>(dram, position, delta, mix, frames, g);
}

// The template bodies are visible only in this file, so both sample widths are instantiated here
// for callers elsewhere to link against.
#define KROL_STEADY_INSTANCES(k16)                                                               \
  template std::uint32_t RunSteady<k16>(const std::uint8_t*, std::uint32_t, std::uint32_t,       \
                                        std::int32_t*, int, SideGains);                          \
  template std::uint32_t RunSteadyOn<k16>(SteadyPath, const std::uint8_t*, std::uint32_t,        \
                                          std::uint32_t, std::int32_t*, int, SideGains);         \
  template std::uint32_t RunSteadyScalar<k16>(const std::uint8_t*, std::uint32_t, std::uint32_t, \
                                              std::int32_t*, int, SideGains);                    \
  template std::uint32_t RunSteadySse2<k16>(const std::uint8_t*, std::uint32_t, std::uint32_t,   \
                                            std::int32_t*, int, SideGains);
KROL_STEADY_INSTANCES(false)
KROL_STEADY_INSTANCES(true)
#undef KROL_STEADY_INSTANCES

}  // namespace platform::gf1
