// The card's sound at the page's output rate, by a resampler of our own (the browser build has
// no resampler library): 16-bit stereo at the card's rate in, which follows its active voice
// count, 32-bit float stereo out at the audio context's rate. Windowed-sinc interpolation,
// 32 taps from a table of 256 phases, cut off below the lower of the two Nyquist rates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gus/audio_chunk.h"

namespace host {

class PageResampler {
 public:
  static constexpr int kHalfTaps = 16;
  static constexpr int kPhases = 256;

  explicit PageResampler(double out_rate);

  // Appends the output for `chunk` to `out`, interleaved left, right, in -1..1. A change of
  // rate takes effect from the chunk's first frame; the frames held from before it are read
  // at the new rate (a shift of at most 16 frames, once, at the change).
  void Push(const platform::AudioChunk& chunk, std::vector<float>& out);
  double out_rate() const { return out_rate_; }
  // Output frames made so far.
  std::uint64_t FramesOut() const { return frames_out_; }

 private:
  void SetInputRate(double rate);

  double out_rate_;
  double in_rate_ = 0;
  double step_ = 1;  // input frames per output frame
  // kPhases + 1 rows of 2 * kHalfTaps weights, each row summing to 1.
  std::vector<float> table_;
  std::vector<float> held_;  // input frames, interleaved, not yet behind the window
  double position_ = 0;      // of the next output frame, in input frames from held_[0]
  std::uint64_t frames_out_ = 0;
};

}  // namespace host
