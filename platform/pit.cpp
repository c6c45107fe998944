/*
 * Turns virtual time into timer interrupts and a readable down-counter. Nothing is stepped clock
 * by clock: a completed divisor write restarts the phase, period ends are computed from that
 * start, and a read derives the count from the time elapsed since.
 */
#include "platform/pit.h"

#include "platform/pic.h"
#include "platform/tick_clock.h"

namespace platform {

namespace {

constexpr TickClock kInputClock = TickClock::Hz(Pit::kInputHz);

// Time of the n-th period end after `start`, exact to the nanosecond without drift.
VirtualTime PeriodEnd(VirtualTime start, std::uint64_t n, std::uint32_t divisor) {
  return start + kInputClock.TimeBeforeTick(n * divisor);
}

}  // namespace

Pit::Pit(Machine& machine, Pic& pic) : machine_(machine), pic_(pic) {
  event_ = machine_.AddEvent("pit channel 0", [this] { Tick(); });
  machine_.MapPorts(0x40, 0x43, this);
  Restart();
}

void Pit::Restart() {
  start_ = machine_.Now();
  periods_ = 0;
  ScheduleNext();
}

void Pit::ScheduleNext() {
  machine_.Schedule(event_, PeriodEnd(start_, periods_ + 1, divisor_));
}

// The period count and schedule are updated before the request goes out, so a divisor written in
// response to it is not overwritten here.
void Pit::Tick() {
  ++periods_;
  ScheduleNext();
  pic_.RaiseIrq(0);
}

std::uint16_t Pit::CurrentCount() const {
  const std::uint64_t clocks = kInputClock.TicksAt(machine_.Now() - start_);
  const std::uint32_t into = static_cast<std::uint32_t>(clocks % divisor_);
  // With divisor 1000 and 2300 clocks elapsed, 300 are into the period and 700 is read. A full
  // 65536 wraps to 0 in 16 bits.
  return static_cast<std::uint16_t>(divisor_ - into);
}

std::uint8_t Pit::In8(std::uint16_t port) {
  if (port != 0x40) return 0xFF;
  const std::uint16_t value = latched_ ? latch_ : CurrentCount();
  std::uint8_t out;
  if (access_ == 1) {
    out = value & 0xFF;
    latched_ = false;
  } else if (access_ == 2) {
    out = value >> 8;
    latched_ = false;
  } else {
    out = read_high_ ? (value >> 8) : (value & 0xFF);
    // The latch is held past the low byte so that both halves come from one count.
    if (read_high_) latched_ = false;
    read_high_ = !read_high_;
  }
  return out;
}

void Pit::Out8(std::uint16_t port, std::uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // only channel 0 is wired to anything
    const std::uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      latch_ = CurrentCount();
      latched_ = true;
      read_high_ = false;
      return;
    }
    // The old divisor keeps running until a complete count arrives.
    access_ = access;
    mode_ = (value >> 1) & 7;
    expect_high_ = false;
    read_high_ = false;
    return;
  }
  if (port != 0x40) return;
  std::uint32_t count;
  if (access_ == 1) {
    count = value;
  } else if (access_ == 2) {
    count = std::uint32_t{value} << 8;
  } else if (!expect_high_) {
    low_byte_ = value;
    expect_high_ = true;
    return;
  } else {
    // Bytes A9h then 04h give 04A9h = 1193, about 1000 interrupts a second.
    count = low_byte_ | (std::uint32_t{value} << 8);
    expect_high_ = false;
  }
  // A complete count restarts the counter with the new divisor at once.
  divisor_ = count == 0 ? 65536 : count;
  Restart();
}

}  // namespace platform
