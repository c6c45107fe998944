// The card's line output is AC-coupled: a capacitor in series with the output makes a
// first-order high-pass (bilinear transform, -3 dB at the corner frequency whatever the output
// rate), after the analog low-pass. What the chip holds still (a stopped voice keeps its last
// point times its volume) decays to silence; a change passes as a step that then decays in
// turn. Fixed-point, so that runs repeat bit for bit.
//
// The corner, 5 Hz, is chosen: a held point falls with a time constant of 32 ms (to 1 % in
// 0.15 s), while 20 Hz loses 0.26 dB and 40 Hz 0.07 dB, nothing anyone hears in music; a few
// microfarads into a 10 kOhm line input give corners of that order.
#pragma once

#include <cstdint>

namespace platform::gf1 {

inline constexpr double kCouplingCornerHz = 5;

class LineCoupling {
 public:
  // Coefficients for `rate` Hz; the state carries over so that a rate change does not click.
  void SetRate(double rate, double corner_hz = kCouplingCornerHz);

  // `frames` interleaved stereo frames in place, each side through
  // y[n] = g (x[n] - x[n-1]) + p y[n-1], rounded and saturated to 16 bits.
  void Process(std::int16_t* samples, int frames);

 private:
  static constexpr int kCoefficientBits = 28;
  static constexpr int kChunkFrames = 256;

  std::int64_t g16_ = 0;  // feed-forward, Q28, times 2^16 for the Q16 state
  std::int64_t p_ = 0;    // feedback (the pole), Q28
  std::int32_t x1_[2] = {0, 0};
  std::int64_t y1_[2] = {0, 0};  // Q16
};

}  // namespace platform::gf1
