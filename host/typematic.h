// Key repeat as the keyboard does it: the key pressed last repeats while it is held, after a
// delay of 500 ms at 10.9 keys a second (the rate the BIOS sets at power-on), counted in
// virtual time so that a held key repeats the same way whatever the host's speed.
#pragma once

#include <cstdint>
#include <optional>

#include "host/bios_key.h"
#include "platform/machine.h"

namespace host {

class Typematic {
 public:
  static constexpr platform::VirtualTime kDelay = 500'000'000;
  static constexpr platform::VirtualTime kPeriod = 91'743'119;  // 1 s / 10.9

  // A physical key (any id the front end uses) went down producing `key` (nothing: the key
  // types nothing but still stops the repeat of the one before, as on a real keyboard).
  void Press(int id, std::optional<BiosKey> key, platform::VirtualTime now);
  void Release(int id);
  // The number of repeats of the held key that fell due up to `now` since the last call, and
  // the key they give.
  int Due(platform::VirtualTime now);
  std::optional<BiosKey> Held() const { return held_; }

 private:
  int held_id_ = -1;
  std::optional<BiosKey> held_;
  platform::VirtualTime next_ = 0;
};

}  // namespace host
