/*
 * Filters 16-bit stereo, or the mixer's 32-bit sums, through an optional low-pass and an optional
 * high-pass in double precision. SetRate turns the corners into coefficients and then into block
 * weights, and has to run before any filtering, since both start at zero. Process and ProcessMix
 * pick the template instance for the filters in use; its wide path takes the first frames, the
 * pair loop the whole blocks left over, and the plain recursion the rest. All three stages hand on
 * through state_, which also joins one call to the next.
 */
#include "platform/gus/output_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/gus/output_stage_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gf1 {

namespace {

// The SSE2 loads and stores and the low-pass state sum in Run spell out four frames by hand, so
// this cannot change without them.
constexpr int kBlock = kOutputLookAhead;

// Left and right side by side; the same operations in the same order on both builds, so that
// they give the same bits.
#if defined(__SSE2__)
struct Pair {
  // Left in the low half, right in the high half.
  __m128d v;
};
inline Pair operator+(Pair a, Pair b) {
  return {_mm_add_pd(a.v, b.v)};
}
inline Pair operator-(Pair a, Pair b) {
  return {_mm_sub_pd(a.v, b.v)};
}
inline Pair operator*(Pair a, Pair b) {
  return {_mm_mul_pd(a.v, b.v)};
}
inline Pair Splat(double d) {
  return {_mm_set1_pd(d)};
}
inline Pair Load(const double* d) {
  return {_mm_loadu_pd(d)};
}
inline void Save(Pair p, double* d) {
  _mm_storeu_pd(d, p.v);
}

inline Pair FrameAt(const std::int16_t* samples) {
  std::int32_t pair;
  std::memcpy(&pair, samples, 4);
  __m128i words = _mm_cvtsi32_si128(pair);
  // Doubling each word and shifting right by 16 sign-extends it: 0xFFFE becomes 0xFFFEFFFE, then
  // -2.
  words = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
  return {_mm_cvtepi32_pd(words)};
}
inline void StoreFrame(Pair y, std::int16_t* samples) {
  // Rounded to nearest (the default rounding mode); |y| stays far below 2^31.
  const __m128i whole = _mm_cvtpd_epi32(y.v);
  // The pack saturates, so 40000 is stored as 32767 instead of wrapping to a negative sample.
  const std::int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
  std::memcpy(samples, &pair, 4);
}
// Four frames of 16-bit words (left, right, ...) to their pairs.
inline void WordsToBlock(__m128i words, Pair (&x)[kBlock]) {
  const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
  const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16);
  x[0] = {_mm_cvtepi32_pd(low)};
  // The conversion takes the low two integers alone, so the second frame is first moved down by
  // eight bytes.
  x[1] = {_mm_cvtepi32_pd(_mm_srli_si128(low, 8))};
  x[2] = {_mm_cvtepi32_pd(high)};
  x[3] = {_mm_cvtepi32_pd(_mm_srli_si128(high, 8))};
}
// Four frames in one load and one store.
inline void LoadBlock(const std::int16_t* samples, Pair (&x)[kBlock]) {
  WordsToBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)), x);
}
// The mix's values in whole steps, saturated to 16 bits: a frame, four frames.
inline Pair MixFrameAt(const std::int32_t* mix) {
  // Loads eight bytes, one frame, so the last frame of the mix is not read past. The arithmetic
  // shift rounds down, as the shift in the plain build does.
  const __m128i steps =
      _mm_srai_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mix)), kMixFractionBits);
  const __m128i words = _mm_packs_epi32(steps, steps);
  return {_mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16))};
}
inline void LoadMixBlock(const std::int32_t* mix, Pair (&x)[kBlock]) {
  WordsToBlock(
      _mm_packs_epi32(
          _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix)), kMixFractionBits),
          _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 4)),
                         kMixFractionBits)),
      x);
}
inline void StoreBlock(const Pair (&y)[kBlock], std::int16_t* samples) {
  // Each conversion leaves its two integers in the low half of the register; joining the halves
  // puts the frames in order before the saturating pack.
  const __m128i low = _mm_unpacklo_epi64(_mm_cvtpd_epi32(y[0].v), _mm_cvtpd_epi32(y[1].v));
  const __m128i high = _mm_unpacklo_epi64(_mm_cvtpd_epi32(y[2].v), _mm_cvtpd_epi32(y[3].v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), _mm_packs_epi32(low, high));
}
#else
struct Pair {
  double l, r;
};
inline Pair operator+(Pair a, Pair b) {
  return {a.l + b.l, a.r + b.r};
}
inline Pair operator-(Pair a, Pair b) {
  return {a.l - b.l, a.r - b.r};
}
inline Pair operator*(Pair a, Pair b) {
  return {a.l * b.l, a.r * b.r};
}
inline Pair Splat(double d) {
  return {d, d};
}
inline Pair Load(const double* d) {
  return {d[0], d[1]};
}
inline void Save(Pair p, double* d) {
  d[0] = p.l;
  d[1] = p.r;
}

inline Pair FrameAt(const std::int16_t* samples) {
  return {static_cast<double>(samples[0]), static_cast<double>(samples[1])};
}
inline std::int16_t Whole(double y) {
  // Clamped first so that the result fits 16 bits. In the default rounding mode lrint takes ties
  // to even, 2.5 to 2, just as the SSE2 conversion does.
  return static_cast<std::int16_t>(std::lrint(std::fmin(std::fmax(y, -32768.0), 32767.0)));
}
inline void StoreFrame(Pair y, std::int16_t* samples) {
  samples[0] = Whole(y.l);
  samples[1] = Whole(y.r);
}
inline void LoadBlock(const std::int16_t* samples, Pair (&x)[kBlock]) {
  for (int k = 0; k < kBlock; ++k) x[k] = FrameAt(samples + 2 * k);
}
inline void StoreBlock(const Pair (&y)[kBlock], std::int16_t* samples) {
  for (int k = 0; k < kBlock; ++k) StoreFrame(y[k], samples + 2 * k);
}
inline double MixStep(std::int32_t value) {
  return std::clamp(value >> kMixFractionBits, -32768, 32767);
}
inline Pair MixFrameAt(const std::int32_t* mix) {
  return {MixStep(mix[0]), MixStep(mix[1])};
}
inline void LoadMixBlock(const std::int32_t* mix, Pair (&x)[kBlock]) {
  for (int k = 0; k < kBlock; ++k) x[k] = MixFrameAt(mix + 2 * k);
}
#endif

// The mix in whole steps saturated to 16 bits, where no filter is there to take it.
void StoreMix(const std::int32_t* mix, std::int16_t* out, int frames) {
  int i = 0;
#if defined(__SSE2__)
  // Whole groups of eight values, four frames; the loop below takes what is left. With 10 frames,
  // 16 of the 20 values go here and 4 there.
  for (; i + 8 <= 2 * frames; i += 8) {
    const __m128i low = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i)),
                                       kMixFractionBits);
    const __m128i high = _mm_srai_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4)), kMixFractionBits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
#endif
  for (; i < 2 * frames; ++i) {
    out[i] = static_cast<std::int16_t>(std::clamp(mix[i] >> kMixFractionBits, -32768, 32767));
  }
}

}  // namespace

bool OutputPathAvailable(OutputPath path) {
  switch (path) {
    case OutputPath::kPairs:
      return true;
    case OutputPath::kAvx:
      return OutputStageHasAvx();
    case OutputPath::kAvx512:
      return OutputStageHasAvx512();
  }
  return false;
}

namespace {

// The widest path is the fastest where measured, also on AMD cores (full-width 512-bit units):
// from the mix in the card's 35-frame pieces about 1.3 ns a frame on AVX-512, 1.5 on AVX, 2.1
// on the pairs.
OutputPath FastestPath() {
  if (OutputStageHasAvx512()) return OutputPath::kAvx512;
  if (OutputStageHasAvx()) return OutputPath::kAvx;
  return OutputPath::kPairs;
}

}  // namespace

OutputStage::OutputStage(bool lowpass, bool coupling)
    : lowpass_(lowpass), coupling_(coupling), path_(FastestPath()) {}

// At 44.1 kHz the 8 kHz corner gives k = 0.641, b = 0.391 and a = 0.219. The feedback is added in
// the recursion, so its sign is the opposite of OutputFilter's. Corners have to stay below half
// the rate, where the tangent goes to infinity and then changes sign.
void OutputStage::SetRate(double rate, double lowpass_hz, double coupling_hz) {
  const double k = std::tan(std::numbers::pi * lowpass_hz / rate);
  b_ = k / (1 + k);
  a_ = (1 - k) / (1 + k);
  const double c = std::tan(std::numbers::pi * coupling_hz / rate);
  g_ = 1 / (1 + c);
  p_ = (1 - c) / (1 + c);
  // The weights are built from the four coefficients above, so they have to be worked out after
  // them and again at each new rate. With both filters off nothing reads them.
  if (lowpass_ && coupling_) {
    weights_ = WeightsFor<true, true>();
  } else if (lowpass_) {
    weights_ = WeightsFor<true, false>();
  } else if (coupling_) {
    weights_ = WeightsFor<false, true>();
  }
}

// The weights are the block's responses to one input or one state value at a time, run through
// the frame-by-frame recursion.
template <bool kLowpass, bool kCoupling>
OutputBlockWeights OutputStage::WeightsFor() const {
  struct Response {
    double y[kBlock];
    double l_last;
  };
  // The filters are linear, so a block's output is the sum of its responses to each input and
  // state value alone. An impulse_at of -1 matches no frame and leaves the response to the state
  // only.
  auto respond = [&](int impulse_at, double l_before, double y_before) {
    Response r{};
    double l1 = l_before, y1 = y_before;
    for (int k = 0; k < kBlock; ++k) {
      const double w = k == impulse_at ? 1.0 : 0.0;
      double l = w;
      // w stands for x[n] + x[n-1] already, so no earlier input is needed here.
      if constexpr (kLowpass) l = b_ * w + a_ * l1;
      double y = l;
      if constexpr (kCoupling) {
        // Without the low-pass, w is already the difference of the inputs.
        y = kLowpass ? g_ * (l - l1) + p_ * y1 : g_ * w + p_ * y1;
        y1 = y;
      }
      l1 = l;
      r.y[k] = y;
    }
    r.l_last = l1;
    return r;
  };
  OutputBlockWeights w{};
  // One impulse at frame 0 covers the inputs, as a later one gives the same response shifted: w[1]
  // reaches y[3] with the weight y[2] of this run.
  const Response from_input = respond(0, 0, 0);
  const Response from_lowpass = respond(-1, 1, 0);
  const Response from_output = respond(-1, 0, 1);
  for (int k = 0; k < kBlock; ++k) {
    w.output_from_input[k] = from_input.y[k];
    w.output_from_lowpass[k] = kLowpass ? from_lowpass.y[k] : 0;
    w.output_from_output[k] = kCoupling ? from_output.y[k] : 0;
    // The state after the block needs a run per input position, since each input has a different
    // number of frames left to decay: b for the last frame, b times a cubed for the first.
    w.lowpass_from_input[k] = respond(k, 0, 0).l_last;
  }
  for (int k = 0; k < 2 * kBlock; ++k) {
    // Indices run 0, 0, 1, 1, 2, 2, 3, 3, matching left and right of each frame.
    w.output_from_lowpass_sides[k] = w.output_from_lowpass[k / 2];
    w.output_from_output_sides[k] = w.output_from_output[k / 2];
    w.lowpass_from_input_sides[k] = w.lowpass_from_input[k / 2];
  }
  w.lowpass_from_lowpass = from_lowpass.l_last;
  return w;
}

// With both filters off the samples are already the result and stay untouched.
void OutputStage::Process(std::int16_t* samples, int frames) {
  if (lowpass_ && coupling_) {
    Run<true, true, false>(nullptr, samples, frames);
  } else if (lowpass_) {
    Run<true, false, false>(nullptr, samples, frames);
  } else if (coupling_) {
    Run<false, true, false>(nullptr, samples, frames);
  }
}

void OutputStage::ProcessMix(const std::int32_t* mix, std::int16_t* out, int frames) {
  if (lowpass_ && coupling_) {
    Run<true, true, true>(mix, out, frames);
  } else if (lowpass_) {
    Run<true, false, true>(mix, out, frames);
  } else if (coupling_) {
    Run<false, true, true>(mix, out, frames);
  } else {
    // Unlike Process, this has to write even without filters, because the input lies in another
    // buffer and in mix units.
    StoreMix(mix, out, frames);
  }
}

template <bool kLowpass, bool kCoupling, bool kFromMix>
void OutputStage::Run(const std::int32_t* mix, std::int16_t* samples, int frames) {
  // Counts the frames already done; a wide path returns how many it took, and the loops below go
  // on from there.
  int i = 0;
  if (path_ == OutputPath::kAvx512) {
    i = RunOutputBlocksAvx512<kLowpass, kCoupling, kFromMix>(weights_, state_, mix, samples,
                                                             frames);
  } else if (path_ == OutputPath::kAvx) {
    i = RunOutputBlocksAvx<kLowpass, kCoupling, kFromMix>(weights_, state_, mix, samples, frames);
  }
  // Loaded after the wide path, not before, because that call works with state_ too and these
  // loops continue where it stopped.
  Pair x1 = Load(state_.x1), l1 = Load(state_.l1), y1 = Load(state_.y1);
  // Spreading the weights over registers is skipped when less than a block remains.
  if (frames - i >= kBlock) {
    const OutputBlockWeights& bw = weights_;
    Pair from_input[kBlock], from_lowpass[kBlock], from_output[kBlock], lowpass_from_input[kBlock];
#pragma GCC unroll 4
    for (int k = 0; k < kBlock; ++k) {
      from_input[k] = Splat(bw.output_from_input[k]);
      from_lowpass[k] = Splat(bw.output_from_lowpass[k]);
      from_output[k] = Splat(bw.output_from_output[k]);
      lowpass_from_input[k] = Splat(bw.lowpass_from_input[k]);
    }
    const Pair lowpass_from_lowpass = Splat(bw.lowpass_from_lowpass);
    for (; i + kBlock <= frames; i += kBlock) {
      Pair x[kBlock];
      if constexpr (kFromMix) {
        LoadMixBlock(mix + 2 * i, x);
      } else {
        LoadBlock(samples + 2 * i, x);
      }
      Pair w[kBlock];
#pragma GCC unroll 4
      for (int j = 0; j < kBlock; ++j) {
        // Frame 0 needs the last input of the block before: x1 with the low-pass, and l1 without
        // it, where l1 holds the raw input.
        const Pair before = j == 0 ? (kLowpass ? x1 : l1) : x[j - 1];
        w[j] = kLowpass ? x[j] + before : x[j] - before;
      }
      // The state comes in last: the chain from one block to the next is one multiply and
      // one add long.
      Pair y[kBlock];
#pragma GCC unroll 4
      for (int k = 0; k < kBlock; ++k) {
        // For k = 2 this adds h[0] w[2] + h[1] w[1] + h[2] w[0], with h the input weights, oldest
        // input first. Floating-point sums depend on their order, so reordering these terms would
        // break the bit-for-bit match between paths.
        Pair sum = from_input[k] * w[0];
#pragma GCC unroll 4
        for (int j = 1; j <= k; ++j) sum = sum + from_input[k - j] * w[j];
        if constexpr (kLowpass) sum = sum + from_lowpass[k] * l1;
        if constexpr (kCoupling) sum = sum + from_output[k] * y1;
        y[k] = sum;
      }
      if constexpr (kLowpass && kCoupling) {
        // Even and odd frames apart, as the AVX path sums them.
        const Pair even = lowpass_from_input[0] * w[0] + lowpass_from_input[2] * w[2];
        const Pair odd = lowpass_from_input[1] * w[1] + lowpass_from_input[3] * w[3];
        // The l1 on the right is still the one from before the block, which the outputs above
        // needed as well, so this update has to follow them.
        l1 = (even + odd) + lowpass_from_lowpass * l1;
      } else if constexpr (kLowpass) {
        // Without the coupling, y is the low-pass output itself, not yet rounded.
        l1 = y[kBlock - 1];
      } else {
        l1 = x[kBlock - 1];
      }
      if constexpr (kCoupling) y1 = y[kBlock - 1];
      // Taken from x, since `samples` may be the input buffer and the store below replaces its
      // contents.
      x1 = x[kBlock - 1];
      StoreBlock(y, samples + 2 * i);
    }
  }
  // The frames after the last whole block one at a time.
  const Pair b = Splat(b_), a = Splat(a_), g = Splat(g_), p = Splat(p_);
  for (; i < frames; ++i) {
    const Pair x = kFromMix ? MixFrameAt(mix + 2 * i) : FrameAt(samples + 2 * i);
    Pair l = x;
    if constexpr (kLowpass) {
      l = b * (x + x1) + a * l1;
      x1 = x;
    }
    Pair y = l;
    if constexpr (kCoupling) {
      y = g * (l - l1) + p * y1;
      y1 = y;
    }
    // Has to come after the coupling has used the previous l1. Without the low-pass this keeps the
    // last raw input.
    l1 = l;
    // Rounding touches the stored sample alone; y1 and l1 keep full precision, so rounding errors
    // do not feed back into later frames.
    StoreFrame(y, samples + 2 * i);
  }
  Save(x1, state_.x1);
  Save(l1, state_.l1);
  Save(y1, state_.y1);
}

}  // namespace platform::gf1
