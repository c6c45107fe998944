// Sample-rate conversion of 16-bit stereo by a polyphase Kaiser-windowed sinc (linear phase,
// no added delay: output frame k is the input at time k x in / out). Equal rates pass straight
// through, bit for bit. The output repeats bit for bit and does not depend on how the input
// is cut into pieces.
//
// Measured on this project's build machine (bench/audio: 100 s of stereo in blocks of 630
// frames, one core with AVX-512, best of 36 runs on a shared machine; in brackets the same
// with every frame made row by row, in the same runs):
//   44,100 -> 48,000      36 taps,  160 phases   14 ms   (22 ms)
//   38,587.5 -> 44,100    40 taps,    8 phases   11 ms   (19 ms)
//   19,293.75 -> 48,000   68 taps, 2560 phases   16 ms   (37 ms)
//   44,100 -> 22,050     260 taps,    1 phase    27 ms   (45 ms)
// (The library this replaced took 62, 55, 42 and 24 ms in earlier runs; at 44,100 -> 22,050
// this filter is the slower, as it keeps every alias out of the output's audible band.)
// Swept with tones (a Goertzel bin per image and alias): pass band within 0.0002 dB; images
// and aliases that land in it, or where they would be heard (below both 20 kHz and the
// output's Nyquist frequency), at -99.5 dB or lower. resampler_test.cpp
// holds the response to 0.05 dB and -96 dB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/audio/resampler_filter.h"
#include "host/audio/resampler_kernel.h"

namespace host {

class Resampler {
 public:
  Resampler(double in_rate, double out_rate);

  double in_rate() const { return in_rate_; }
  double out_rate() const { return out_rate_; }
  // Equal rates: what goes in comes out as it is, nothing held back.
  bool PassesThrough() const { return filter_ == nullptr; }
  // Converts `count` frames and appends what is ready to `out` (the filter holds back the
  // frames that the next output frames' windows still reach).
  void Process(const std::int16_t* frames, std::size_t count, std::vector<std::int16_t>& out);
  // Appends everything still held back, as if silence followed, up to the input's length at
  // the output rate (rounded to the nearest frame); the resampler is then spent.
  void Flush(std::vector<std::int16_t>& out);

 private:
  void Run(std::uint64_t limit, std::vector<std::int16_t>& out);

  double in_rate_;
  double out_rate_;
  std::shared_ptr<const ResamplerFilter> filter_;  // null when the rates are equal
  void Append(std::size_t frames);                 // makes room for `frames` more frames in held_
  void Drop(std::size_t frames);                   // the first `frames` of held_
  // Input frames still needed, each channel on its own: the first held_frames_ of held_[c],
  // whose size only grows (no clearing of the room each time).
  std::vector<float> held_[2];
  std::size_t held_frames_ = 0;
  ResamplePosition at_;  // of the next output frame, in held_
  std::uint64_t frames_in_ = 0;
  std::uint64_t frames_out_ = 0;
  bool spent_ = false;
};

}  // namespace host
