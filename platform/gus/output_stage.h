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
//
// Frame by frame the two recursions are a chain of dependent multiplies and adds, so the stage
// works on four frames at a time: each of the four outputs is a fixed weighted sum of the four
// inputs and of the state before them (weights worked out once per rate), and only the state
// at the end of the four carries on. The sums round differently from the frame-by-frame
// recursion by a few units in the last place, far below the final rounding to whole steps;
// the frames after a call's last whole block go through the plain recursion, so where the
// card's blocks end moves only those last places too.
#pragma once

#include <cstdint>

namespace platform::gf1 {

inline constexpr double kAnalogCornerHz = 8'000;
inline constexpr double kCouplingCornerHz = 5;

inline constexpr int kOutputLookAhead = 4;

// Weights of a block of kOutputLookAhead frames. The block's inputs are w[j] = x[j] + x[j-1]
// with the low-pass, x[j] - x[j-1] without it (the coupling's difference, taken on whole
// numbers, is exact).
struct OutputBlockWeights {
  double output_from_input[kOutputLookAhead];    // y[k] from w[k - m], by m
  double output_from_lowpass[kOutputLookAhead];  // y[k] from l[-1]
  double output_from_output[kOutputLookAhead];   // y[k] from y[-1]
  double lowpass_from_input[kOutputLookAhead];   // l[last] from w[j], by j
  double lowpass_from_lowpass = 0;               // l[last] from l[-1]
  // The per-frame ones again with each weight twice, once for each side, frame after frame:
  // the wide paths load them as they are instead of building them on every call.
  alignas(64) double output_from_lowpass_sides[2 * kOutputLookAhead];
  alignas(64) double output_from_output_sides[2 * kOutputLookAhead];
  alignas(64) double lowpass_from_input_sides[2 * kOutputLookAhead];
};

// Per side: the last input, the low-pass's last output (the last input without the low-pass),
// the coupling's last output.
struct OutputState {
  double x1[2] = {0, 0};
  double l1[2] = {0, 0};
  double y1[2] = {0, 0};
};

// How the blocks are worked out: one frame's sides to a register, two frames' in a 256-bit
// register where the processor has AVX, the four frames' in a 512-bit one where it has
// AVX-512. All give the same bits.
enum class OutputPath { kPairs, kAvx, kAvx512 };
bool OutputPathAvailable(OutputPath path);

class OutputStage {
 public:
  OutputStage(bool lowpass, bool coupling);

  // Coefficients for `rate` Hz; the state carries over so that a rate change does not click.
  void SetRate(double rate, double lowpass_hz = kAnalogCornerHz,
               double coupling_hz = kCouplingCornerHz);

  // `frames` interleaved stereo frames in place: with the low-pass
  // l[n] = b (x[n] + x[n-1]) + a l[n-1], then with the coupling
  // y[n] = g (l[n] - l[n-1]) + p y[n-1].
  void Process(std::int16_t* samples, int frames);
  // The same with the input read from the card's mix (interleaved, in mix units), each value
  // taken to whole steps and saturated to 16 bits as the DAC takes it, and the output written
  // to `out`.
  void ProcessMix(const std::int32_t* mix, std::int16_t* out, int frames);

  // The fastest available path is the default; the tests hold them to each other.
  void UsePath(OutputPath path) { path_ = path; }

 private:
  template <bool kLowpass, bool kCoupling, bool kFromMix>
  void Run(const std::int32_t* mix, std::int16_t* samples, int frames);
  template <bool kLowpass, bool kCoupling>
  OutputBlockWeights WeightsFor() const;

  bool lowpass_;
  bool coupling_;
  OutputPath path_;
  double b_ = 0, a_ = 0;  // low-pass: feed-forward, feedback
  double g_ = 0, p_ = 0;  // coupling: feed-forward, feedback (the pole)
  OutputBlockWeights weights_{};
  OutputState state_{};
};

}  // namespace platform::gf1
