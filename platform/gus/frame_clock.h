// The GF1's time base: a 19.7568 MHz crystal and 32 clocks per voice give 617,400 voice slots a
// second; one output frame takes one slot per active voice. Conversions between virtual
// nanoseconds and slots are exact integers, so frames never drift against the clock.
#pragma once

#include <cstdint>

#include "platform/tick_clock.h"

namespace platform::gf1 {

inline constexpr std::uint64_t kSlotsPerSecond = 617'400;
inline constexpr TickClock kSlotClock = TickClock::Hz(kSlotsPerSecond);

// The slot count reached at `time`.
constexpr std::uint64_t SlotsAt(VirtualTime time) {
  return kSlotClock.TicksAt(time);
}

// The first virtual time at which `slots` slots have passed.
constexpr VirtualTime TimeOfSlot(std::uint64_t slots) {
  return kSlotClock.TimeOfTick(slots);
}

// The output rate for `voices` active voices.
constexpr double OutputRate(int voices) {
  return static_cast<double>(kSlotsPerSecond) / voices;
}

}  // namespace platform::gf1
