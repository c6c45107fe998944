#include "platform/gus/output_filter.h"

#include <cmath>
#include <numbers>

namespace platform::gf1 {

void OutputFilter::SetRate(double rate, double corner_hz) {
  const double k = std::tan(std::numbers::pi * corner_hz / rate);
  const double scale = static_cast<double>(std::int64_t{1} << kCoefficientBits);
  b16_ = std::llround(k / (1 + k) * scale) << 16;
  a_ = std::llround((k - 1) / (k + 1) * scale);
}

}  // namespace platform::gf1
