/*
 * Runs interleaved 16-bit stereo through a fixed-point first-order low-pass, in chunks of at most
 * 256 frames so that the scratch array has a fixed size; SetRate has to come first, and x1_ and
 * y1_ join one call to the next.
 */
#include "platform/gus/output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gus/saturate.h"

namespace platform::gf1 {

void OutputFilter::SetRate(double rate, double corner_hz) {
  const double k = std::tan(std::numbers::pi * corner_hz / rate);
  const double scale = static_cast<double>(std::int64_t{1} << kCoefficientBits);
  b16_ = std::llround(k / (1 + k) * scale) << 16;
  // Negative while the corner is below a quarter of the rate: 8 kHz at 44.1 kHz gives k = 0.641, b
  // = 0.391 and a = -0.219, and 2b / (1 + a) = 1 leaves a steady level as it is.
  a_ = std::llround((k - 1) / (k + 1) * scale);
}

void OutputFilter::Process(const std::int16_t* in, std::int16_t* out, int frames) {
  // The recursion runs in registers and leaves rounded 32-bit results; saturating them to 16
  // bits is a separate pass, which takes eight at a time.
  std::int32_t rounded[2 * kChunkFrames];
  std::int32_t x_left = x1_[0], x_right = x1_[1];
  std::int64_t y_left = y1_[0], y_right = y1_[1];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int n = std::min(kChunkFrames, frames - done);
    const std::int16_t* from = in + 2 * done;
    for (int i = 0; i < n; ++i) {
      const std::int32_t left = from[2 * i];
      const std::int32_t right = from[2 * i + 1];
      y_left = (b16_ * (left + x_left) - a_ * y_left) >> kCoefficientBits;
      y_right = (b16_ * (right + x_right) - a_ * y_right) >> kCoefficientBits;
      x_left = left;
      x_right = right;
      rounded[2 * i] = static_cast<std::int32_t>((y_left + (1 << 15)) >> 16);
      rounded[2 * i + 1] = static_cast<std::int32_t>((y_right + (1 << 15)) >> 16);
    }
    // The chunk's input has been read in full by now, which is what lets `out` be `in`.
    SaturateTo16(rounded, out + 2 * done, 2 * n);
  }
  x1_[0] = x_left;
  x1_[1] = x_right;
  y1_[0] = y_left;
  y1_[1] = y_right;
}

}  // namespace platform::gf1
