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

  // One sample of one side (0 left, 1 right): y[n] = b (x[n] + x[n-1]) - a y[n-1].
  std::int32_t Process(int side, std::int32_t sample) {
    const std::int64_t feed = b_ * (std::int64_t{sample + x1_[side]} << 16);
    const std::int64_t y = (feed - a_ * y1_[side]) >> kCoefficientBits;
    x1_[side] = sample;
    y1_[side] = y;
    const std::int64_t out = (y + (1 << 15)) >> 16;
    return static_cast<std::int32_t>(out < -32768 ? -32768 : (out > 32767 ? 32767 : out));
  }

 private:
  static constexpr int kCoefficientBits = 28;
  std::int64_t b_ = 0;  // feed-forward, Q28
  std::int64_t a_ = 0;  // feedback, Q28
  std::int32_t x1_[2] = {0, 0};
  std::int64_t y1_[2] = {0, 0};  // Q16
};

}  // namespace platform::gf1
