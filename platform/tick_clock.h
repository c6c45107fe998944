// A device's own clock against the virtual nanoseconds: timers, the video dot clock, the card's
// voice slots and its DMA pace each count ticks of a fixed rate, and convert with this one set
// of exact integer conversions so that no device drifts against the machine's clock.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform {

// `ticks` ticks last exactly `nanos` virtual nanoseconds. Products are taken in 128 bits, so any
// 64-bit time or tick count converts without overflow; a result that does not fit 64 bits wraps.
class TickClock {
 public:
  constexpr TickClock(std::uint64_t ticks, std::uint64_t nanos) : ticks_(ticks), nanos_(nanos) {}
  // A clock of `hz` ticks a second.
  static constexpr TickClock Hz(std::uint64_t hz) { return TickClock(hz, kNanosPerSecond); }

  constexpr std::uint64_t ticks() const { return ticks_; }
  constexpr std::uint64_t nanos() const { return nanos_; }

  // Whole ticks passed at `time`: floor(time * ticks / nanos).
  constexpr std::uint64_t TicksAt(VirtualTime time) const {
    return static_cast<std::uint64_t>(Wide(time) * ticks_ / nanos_);
  }

  // Whole ticks passed at `time` and how far into the next one it is, in 1/nanos of a tick.
  struct Position {
    std::uint64_t ticks;
    std::uint64_t fraction;
  };
  constexpr Position PositionAt(VirtualTime time) const {
    const unsigned __int128 scaled = Wide(time) * ticks_;
    return {static_cast<std::uint64_t>(scaled / nanos_),
            static_cast<std::uint64_t>(scaled % nanos_)};
  }

  // The first nanosecond at which `count` ticks have passed: ceil(count * nanos / ticks).
  constexpr VirtualTime TimeOfTick(std::uint64_t count) const {
    return static_cast<VirtualTime>((Wide(count) * nanos_ + ticks_ - 1) / ticks_);
  }

  // The last whole nanosecond not after the end of `count` ticks: floor(count * nanos / ticks).
  constexpr VirtualTime TimeBeforeTick(std::uint64_t count) const {
    return static_cast<VirtualTime>(Wide(count) * nanos_ / ticks_);
  }

 private:
  static constexpr unsigned __int128 Wide(std::uint64_t v) { return v; }

  std::uint64_t ticks_;
  std::uint64_t nanos_;
};

}  // namespace platform
