// A run of the card's output at one rate: 16-bit stereo frames, interleaved left, right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct AudioChunk {
  double rate = 0;        // frames a second: 617,400 / active voices
  int active_voices = 0;  // the voice count that gives the rate
  std::vector<std::int16_t> samples;

  std::size_t frames() const { return samples.size() / 2; }
};

}  // namespace platform
