// The playing position the listener hears. Sound reaches the speakers only after the audio
// queue ahead of it has played, so the progress line must show where the song was when the
// sound now heard was made, not where the machine has got to.
#pragma once

#include <deque>

#include "player/api/song_summary.h"

namespace krolplay {

class HeardPosition {
 public:
  // The machine has made `made` seconds of sound and stands at `position`.
  void Record(double made, const player::PlayPosition& position) {
    history_.push_back({made, position});
  }

  // The position at `heard` seconds of sound: the last one recorded at or before it (the first
  // one recorded when none is that early). Forgets what is older.
  player::PlayPosition At(double heard) {
    while (history_.size() > 1 && history_[1].made <= heard) history_.pop_front();
    return history_.empty() ? player::PlayPosition{} : history_.front().position;
  }

 private:
  struct Entry {
    double made;
    player::PlayPosition position;
  };
  std::deque<Entry> history_;
};

}  // namespace krolplay
