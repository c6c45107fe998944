// How long a song plays before it repeats: the sequencer is run without sound, from the start
// state StartPlayback gives, until its position (order, row, speed, tempo, loop and delay
// state) comes round again.
#pragma once

#include <cstdint>

namespace player {

struct SongLength {
  // Seconds from the start to the point where the song would repeat (or to the limit).
  double seconds = 0;
  // Where the repeated part begins; seconds - loopStart is one more pass.
  double loopStart = 0;
  bool repeats = false;
  // The song stopped advancing (speed 0) at `seconds`.
  bool frozen = false;
};

// Runs on the loaded song at `interruptRate` interrupts a second, for at most `limitSeconds`.
// Leaves the engine state as it found it and writes no card register.
SongLength MeasureSong(std::uint16_t interruptRate, double limitSeconds);

}  // namespace player
