/*
 * Tracks the one key that repeats: Press arms it, Due counts its repeats, Release disarms it.
 */
#include "host/typematic.h"

namespace host {

void Typematic::Press(int id, std::optional<BiosKey> key, platform::VirtualTime now) {
  if (id == held_id_ && held_) return;  // the host's own auto-repeat: ours runs instead
  held_id_ = id;
  held_ = key;
  next_ = now + kDelay;
}

void Typematic::Release(int id) {
  if (id != held_id_) return;
  held_id_ = -1;
  held_.reset();
}

int Typematic::Due(platform::VirtualTime now) {
  if (!held_) return 0;
  int count = 0;
  // Pressed at 0 and asked at 600 ms, this counts two repeats, due at 500 and about 592.
  while (next_ <= now) {
    ++count;
    next_ += kPeriod;
  }
  return count;
}

}  // namespace host
