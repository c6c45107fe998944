#include "platform/gus/line_coupling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::gf1 {

void LineCoupling::SetRate(double rate, double corner_hz) {
  const double k = std::tan(std::numbers::pi * corner_hz / rate);
  const double scale = static_cast<double>(std::int64_t{1} << kCoefficientBits);
  g16_ = std::llround(1 / (1 + k) * scale) << 16;
  p_ = std::llround((1 - k) / (1 + k) * scale);
}

void LineCoupling::Process(std::int16_t* samples, int frames) {
  // |x[n] - x[n-1]| < 2^16 and |y| < 2^17 (Q16: 2^33): both products stay under 2^62.
  for (int side = 0; side < 2; ++side) {
    std::int32_t x1 = x1_[side];
    std::int64_t y = y1_[side];
    for (int i = 0; i < frames; ++i) {
      std::int16_t& sample = samples[2 * i + side];
      const std::int32_t x = sample;
      y = (g16_ * (x - x1) + p_ * y) >> kCoefficientBits;
      x1 = x;
      const std::int64_t out = (y + (1 << 15)) >> 16;
      sample = static_cast<std::int16_t>(std::clamp<std::int64_t>(out, -32768, 32767));
    }
    x1_[side] = x1;
    y1_[side] = y;
  }
}

}  // namespace platform::gf1
