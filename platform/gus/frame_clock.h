// The GF1's time base: a 19.7568 MHz crystal and 32 clocks per voice give 617,400 voice slots a
// second; one output frame takes one slot per active voice. Conversions between virtual
// nanoseconds and slots are exact integers, so frames never drift against the clock.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform::gf1 {

inline constexpr std::uint64_t kSlotsPerSecond = 617'400;

// The slot count reached at `time`: floor(time * 617400 / 10^9).
constexpr std::uint64_t SlotsAt(VirtualTime time) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(time) * 6174 / 10'000'000);
}

// The first virtual time at which `slots` slots have passed.
constexpr VirtualTime TimeOfSlot(std::uint64_t slots) {
  return static_cast<VirtualTime>((static_cast<unsigned __int128>(slots) * 10'000'000 + 6173) /
                                  6174);
}

// The output rate for `voices` active voices.
constexpr double OutputRate(int voices) {
  return static_cast<double>(kSlotsPerSecond) / voices;
}

}  // namespace platform::gf1
