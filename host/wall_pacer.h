// Keeps the virtual clock in step with the wall clock for a front end that people watch: it
// says how long to sleep so that virtual time does not run ahead of real time. When the host
// falls far behind (a stall, a debugger), it starts over from the present instead of racing to
// catch up.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace host {

class WallPacer {
 public:
  // Behind by more than this: give up the lost time.
  static constexpr std::int64_t kMaxLagNanos = 250'000'000;

  // Virtual time `now` is reached at wall time `wall_nanos` (any monotonic origin). Returns
  // the nanoseconds to sleep before going on (0 when behind).
  std::int64_t Step(platform::VirtualTime now, std::int64_t wall_nanos);
  // Forgets the origins (another clock paced the run meanwhile).
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  platform::VirtualTime virtual_origin_ = 0;
  std::int64_t wall_origin_ = 0;
};

}  // namespace host
