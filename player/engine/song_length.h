// How long a song plays: the sequencer is run without sound, from the start state
// StartPlayback gives. The song ends where it first goes back to a row it has already played
// (order and row; the repeats of a pattern loop and of a row delay do not count), as a listener
// hears it. The measure then goes on until the whole position (order, row, speed, tempo, loop
// and delay state) comes round again, which proves that playing on really repeats and gives
// the length of every later pass.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

struct SongLength {
  // Seconds from the start to the point where the song first goes back (or to the limit).
  double seconds = 0;
  // When the row it goes back to was first played.
  double loopStart = 0;
  // The song goes back to a played row at `seconds`.
  bool repeats = false;
  // The whole position came round within the limit: playing on repeats exactly.
  bool exact = false;
  // The song stopped advancing (speed 0) at `seconds`.
  bool frozen = false;
  // passEnds[n]: when the song arrives back at the row it goes back to for the (n+1)-th time,
  // the end of a play with n extra passes. passEnds[0] == seconds. As many as asked for and
  // known (fewer when the limit came first).
  std::vector<double> passEnds;
};

// Runs on the loaded song at `interruptRate` interrupts a second, for at most `limitSeconds`,
// and gives the ends of up to `extraPasses` passes after the first. Leaves the engine state as
// it found it and writes no card register.
// The song starts at order `startOrder`.
SongLength MeasureSong(std::uint16_t interruptRate, double limitSeconds, int extraPasses = 0,
                       std::uint16_t startOrder = 0);

}  // namespace player
