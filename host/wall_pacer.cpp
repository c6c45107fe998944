/*
 * Compares virtual and wall time since a common origin and returns the lead as the sleep.
 */
#include "host/wall_pacer.h"

namespace host {

std::int64_t WallPacer::Step(platform::VirtualTime now, std::int64_t wall_nanos) {
  if (!started_ || now < virtual_origin_) {
    started_ = true;
    virtual_origin_ = now;
    wall_origin_ = wall_nanos;
    return 0;
  }
  const auto virtual_elapsed = static_cast<std::int64_t>(now - virtual_origin_);
  const std::int64_t wall_elapsed = wall_nanos - wall_origin_;
  const std::int64_t ahead = virtual_elapsed - wall_elapsed;
  // At 300 ms behind both origins move here; at 200 ms they stay, so the lag can be made up.
  if (ahead < -kMaxLagNanos) {
    virtual_origin_ = now;
    wall_origin_ = wall_nanos;
    return 0;
  }
  return ahead > 0 ? ahead : 0;
}

}  // namespace host
