#include "platform/tick_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace platform {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(TickClockTest, RoundsTicksDownAndTickTimesBothWays) {
  // A third of a second does not fall on a nanosecond: the tick ends inside 333,333,333 ns.
  constexpr TickClock clock = TickClock::Hz(3);
  EXPECT_EQ(clock.TicksAt(0), 0u);
  EXPECT_EQ(clock.TicksAt(333'333'333), 0u);
  EXPECT_EQ(clock.TicksAt(333'333'334), 1u);
  EXPECT_EQ(clock.TicksAt(kNanosPerSecond), 3u);
  EXPECT_EQ(clock.TimeOfTick(1), 333'333'334u);
  EXPECT_EQ(clock.TimeBeforeTick(1), 333'333'333u);
  // On a whole nanosecond both are that nanosecond.
  EXPECT_EQ(clock.TimeOfTick(3), kNanosPerSecond);
  EXPECT_EQ(clock.TimeBeforeTick(3), kNanosPerSecond);
  EXPECT_EQ(clock.PositionAt(333'333'334).ticks, 1u);
  EXPECT_EQ(clock.PositionAt(333'333'334).fraction, 2u);  // 1,000,000,002 / 10^9
}

TEST(TickClockTest, TickTimesAreTheEdgesOfTheTickCount) {
  // The rates the machine runs: the timer's input, the dot clock, the card's slots and DMA.
  const TickClock clocks[] = {TickClock::Hz(1'193'182), TickClock(1'007, 40'000),
                              TickClock::Hz(617'400), TickClock::Hz(325'000)};
  for (const TickClock& clock : clocks) {
    for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{1'000'003},
                            std::uint64_t{123'456'789'012}, std::uint64_t{1} << 40}) {
      SCOPED_TRACE(testing::Message() << clock.ticks() << "/" << clock.nanos() << " n=" << n);
      const VirtualTime first = clock.TimeOfTick(n);
      EXPECT_EQ(clock.TicksAt(first), n);
      EXPECT_EQ(clock.TicksAt(first - 1), n - 1);
      const VirtualTime last = clock.TimeBeforeTick(n);
      EXPECT_LE(clock.TicksAt(last), n);
      EXPECT_GE(clock.TicksAt(last + 1), n);
      EXPECT_LE(first - last, 1u);
      const TickClock::Position at = clock.PositionAt(first);
      EXPECT_EQ(at.ticks, n);
      EXPECT_LT(at.fraction, clock.ticks());  // the tick has only just begun
    }
  }
}

TEST(TickClockTest, LargeTimesConvertWithoutOverflow) {
  // Products past 64 bits: the end of the clock in slots, and the time of that slot.
  constexpr TickClock slots = TickClock::Hz(617'400);
  EXPECT_EQ(slots.TicksAt(kMax), 11'389'019'791'108'277u);
  EXPECT_EQ(slots.TimeOfTick(11'389'019'791'108'277u), 18'446'744'073'709'551'345u);
  constexpr TickClock dots(1'007, 40'000);
  const TickClock::Position at = dots.PositionAt(VirtualTime{1} << 63);
  EXPECT_EQ(at.ticks, 232'198'391'027'818'980u);
  EXPECT_EQ(at.fraction, 38'656u);
  // A reduced fraction and the rate in hertz are the same clock.
  constexpr TickClock hertz = TickClock::Hz(25'175'000);
  for (VirtualTime t : {VirtualTime{39}, VirtualTime{40}, VirtualTime{123'456'789'123}, kMax}) {
    EXPECT_EQ(dots.TicksAt(t), hertz.TicksAt(t)) << t;
  }
  EXPECT_EQ(dots.TimeOfTick(kMax / 1'000), hertz.TimeOfTick(kMax / 1'000));
}

}  // namespace
}  // namespace platform
