/*
 * Runs interleaved 16-bit stereo in place through a fixed-point first-order high-pass; SetRate has
 * to come before Process, as the coefficients start at zero and would give silence, and x1_ and
 * y1_ carry each side over from call to call.
 */
#include "platform/gus/line_coupling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gus/saturate.h"

namespace platform::gf1 {

void LineCoupling::SetRate(double rate, double corner_hz) {
  const double k = std::tan(std::numbers::pi * corner_hz / rate);
  const double scale = static_cast<double>(std::int64_t{1} << kCoefficientBits);
  // The extra 16 bits bring whole-sample differences to the same Q44 as the Q16 state times the
  // Q28 p_, so one shift by 28 takes their sum back to Q16.
  g16_ = std::llround(1 / (1 + k) * scale) << 16;
  p_ = std::llround((1 - k) / (1 + k) * scale);
}

void LineCoupling::Process(std::int16_t* samples, int frames) {
  // |x[n] - x[n-1]| < 2^16 and |y| < 2^17 (Q16: 2^33): both products stay under 2^62. As in the
  // low-pass, the recursion leaves rounded 32-bit results and a separate pass saturates them.
  std::int32_t rounded[2 * kChunkFrames];
  std::int32_t x_left = x1_[0], x_right = x1_[1];
  std::int64_t y_left = y1_[0], y_right = y1_[1];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int n = std::min(kChunkFrames, frames - done);
    std::int16_t* at = samples + 2 * done;
    for (int i = 0; i < n; ++i) {
      const std::int32_t left = at[2 * i];
      const std::int32_t right = at[2 * i + 1];
      y_left = (g16_ * (left - x_left) + p_ * y_left) >> kCoefficientBits;
      y_right = (g16_ * (right - x_right) + p_ * y_right) >> kCoefficientBits;
      // The raw input is kept here because SaturateTo16 later writes the output over it.
      x_left = left;
      x_right = right;
      rounded[2 * i] = static_cast<std::int32_t>((y_left + (1 << 15)) >> 16);
      rounded[2 * i + 1] = static_cast<std::int32_t>((y_right + (1 << 15)) >> 16);
    }
    SaturateTo16(rounded, at, 2 * n);
  }
  x1_[0] = x_left;
  x1_[1] = x_right;
  y1_[0] = y_left;
  y1_[1] = y_right;
}

}  // namespace platform::gf1
