// The card's analog output stage, after the DAC: a first-order low-pass, then the line output's
// AC coupling, a first-order high-pass (a capacitor in series with the output). Both come from
// the bilinear transform, -3 dB at their corners whatever the output rate, and either can be
// left out.
//
// The low-pass's corner is 8 kHz. The coupling's, 5 Hz, is chosen: what the chip holds still (a
// stopped voice keeps its last point times its volume) falls with a time constant of 32 ms (to
// 1 % in 0.15 s) while 20 Hz loses 0.26 dB and 40 Hz 0.07 dB, nothing anyone hears in music; a
// few microfarads into a 10 kOhm line input give corners of that order. A change on a held
// point passes as a step that then decays in turn.
//
// Both filters run in one pass in double precision, left and right side by side, and the result
// is rounded to the nearest 16-bit value and saturated once at the end, as the analog stage has
// no steps between the filters. The arithmetic is IEEE's alone (no fused multiply-adds, see the
// build file), so a run repeats bit for bit on every machine.
#pragma once

#include <cstdint>

namespace platform::gf1 {

inline constexpr double kAnalogCornerHz = 8'000;
inline constexpr double kCouplingCornerHz = 5;

class OutputStage {
 public:
  OutputStage(bool lowpass, bool coupling) : lowpass_(lowpass), coupling_(coupling) {}

  // Coefficients for `rate` Hz; the state carries over so that a rate change does not click.
  void SetRate(double rate, double lowpass_hz = kAnalogCornerHz,
               double coupling_hz = kCouplingCornerHz);

  // `frames` interleaved stereo frames in place: with the low-pass
  // l[n] = b (x[n] + x[n-1]) + a l[n-1], then with the coupling
  // y[n] = g (l[n] - l[n-1]) + p y[n-1].
  void Process(std::int16_t* samples, int frames);

 private:
  template <bool kLowpass, bool kCoupling>
  void Run(std::int16_t* samples, int frames);

  bool lowpass_;
  bool coupling_;
  double b_ = 0, a_ = 0;  // low-pass: feed-forward, feedback
  double g_ = 0, p_ = 0;  // coupling: feed-forward, feedback (the pole)
  // Per side: the last input, the low-pass's last output, the coupling's last output.
  double x1_[2] = {0, 0};
  double l1_[2] = {0, 0};
  double y1_[2] = {0, 0};
};

}  // namespace platform::gf1
