// The card's analog output stage as a first-order low-pass (bilinear transform, -3 dB at the
// corner frequency whatever the output rate). Fixed-point, so that runs repeat bit for bit.
#pragma once

#include <cstdint>

namespace platform::gf1 {

inline constexpr double kAnalogCornerHz = 8'000;

class OutputFilter {
 public:
  // Coefficients for `rate` Hz; the state carries over so that a rate change does not click.
  void SetRate(double rate, double corner_hz = kAnalogCornerHz);

  // `frames` interleaved stereo frames from `in` to `out` (which may be `in`), each side
  // through y[n] = b (x[n] + x[n-1]) - a y[n-1], rounded and saturated to 16 bits.
  void Process(const std::int16_t* in, std::int16_t* out, int frames);

 private:
  static constexpr int kCoefficientBits = 28;
  static constexpr int kChunkFrames = 256;

  std::int64_t b16_ = 0;  // feed-forward, Q28, times 2^16 for the Q16 state
  std::int64_t a_ = 0;    // feedback, Q28
  std::int32_t x1_[2] = {0, 0};
  std::int64_t y1_[2] = {0, 0};  // Q16
};

}  // namespace platform::gf1
