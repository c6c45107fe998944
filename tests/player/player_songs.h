// Small modules for the player's tests, built with the module writer.
#pragma once

#include "tools/modwriter/mod_writer.h"

namespace player_test {

// A looped square wave of 32 bytes at full volume (one cycle, so C-4 at 8363 Hz sounds at
// 8363 / 32 Hz... the tests pick lengths to suit).
inline modwriter::Sample LoopedWave(int length = 32, std::uint8_t volume = 64) {
  modwriter::Sample s;
  s.name = "wave";
  s.data = modwriter::SquareWave(length, 100);
  s.volume = volume;
  s.loopStart = 0;
  s.loopLength = static_cast<std::uint32_t>(length);
  return s;
}

// `channels` channels, one pattern, a C-4 of sample 1 on every channel at row 0.
inline modwriter::Module EveryChannelPlays(int channels) {
  modwriter::Module m;
  m.title = "every channel";
  m.channels = channels;
  m.orders = {0};
  m.patterns.emplace_back(channels);
  for (int c = 0; c < channels; ++c) m.patterns[0].at(0, c) = {428, 1, 0, 0};
  m.samples.push_back(LoopedWave());
  return m;
}

}  // namespace player_test
