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
  // through y[n] = b (x[n] + x[n-1]) - a y[n-1].
  void Process(const std::int16_t* in, std::int16_t* out, int frames) {
    std::int32_t x_left = x1_[0], x_right = x1_[1];
    std::int64_t y_left = y1_[0], y_right = y1_[1];
    for (int i = 0; i < frames; ++i) {
      const std::int32_t left = in[2 * i];
      const std::int32_t right = in[2 * i + 1];
      out[2 * i] = Step(left, x_left, y_left);
      out[2 * i + 1] = Step(right, x_right, y_right);
    }
    x1_[0] = x_left;
    x1_[1] = x_right;
    y1_[0] = y_left;
    y1_[1] = y_right;
  }

 private:
  static constexpr int kCoefficientBits = 28;

  std::int16_t Step(std::int32_t sample, std::int32_t& x1, std::int64_t& y1) const {
    const std::int64_t feed = b16_ * (sample + x1);
    const std::int64_t y = (feed - a_ * y1) >> kCoefficientBits;
    x1 = sample;
    y1 = y;
    const std::int64_t out = (y + (1 << 15)) >> 16;
    return static_cast<std::int16_t>(out < -32768 ? -32768 : (out > 32767 ? 32767 : out));
  }

  std::int64_t b16_ = 0;  // feed-forward, Q28, times 2^16 for the Q16 state
  std::int64_t a_ = 0;    // feedback, Q28
  std::int32_t x1_[2] = {0, 0};
  std::int64_t y1_[2] = {0, 0};  // Q16
};

}  // namespace platform::gf1
