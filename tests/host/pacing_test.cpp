#include <gtest/gtest.h>

#include "host/typematic.h"
#include "host/wall_pacer.h"

namespace host {
namespace {

constexpr platform::VirtualTime kMs = 1'000'000;

TEST(TypematicTest, HeldKeyRepeatsAfterTheDelayAtTheBiosRate) {
  Typematic t;
  const BiosKey down{0x50, 0};
  t.Press(1, down, 0);
  EXPECT_EQ(t.Due(499 * kMs), 0);
  EXPECT_EQ(t.Due(500 * kMs), 1);
  EXPECT_EQ(t.Due(591 * kMs), 0);
  EXPECT_EQ(t.Due(592 * kMs), 1);  // 500 ms + 1/10.9 s
  // Ten more seconds of holding: 10.9 a second.
  EXPECT_EQ(t.Due(10'592 * kMs), 109);
  EXPECT_EQ(t.Held(), down);
  t.Release(1);
  EXPECT_EQ(t.Due(20'000 * kMs), 0);
}

TEST(TypematicTest, OnlyTheLastPressedKeyRepeats) {
  Typematic t;
  t.Press(1, BiosKey{0x48, 0}, 0);
  t.Press(2, BiosKey{0x1E, 'a'}, 300 * kMs);
  // The host's own repeat of key 2 does not restart the delay.
  t.Press(2, BiosKey{0x1E, 'a'}, 700 * kMs);
  EXPECT_EQ(t.Due(799 * kMs), 0);
  EXPECT_EQ(t.Due(800 * kMs), 1);
  EXPECT_EQ(t.Held(), (BiosKey{0x1E, 'a'}));
  t.Release(1);  // releasing the older key changes nothing
  EXPECT_EQ(t.Due(892 * kMs), 1);
  // A key that types nothing still stops the repeat of the one before.
  t.Press(3, std::nullopt, 900 * kMs);
  EXPECT_EQ(t.Due(5'000 * kMs), 0);
}

TEST(WallPacerTest, SleepsWhileAheadAndGivesUpLostTime) {
  WallPacer p;
  const std::int64_t ms = 1'000'000;
  EXPECT_EQ(p.Step(1'000 * kMs, 50'000 * ms), 0);  // origins
  EXPECT_EQ(p.Step(1'014 * kMs, 50'004 * ms), 10 * ms);
  EXPECT_EQ(p.Step(1'028 * kMs, 50'030 * ms), 0);  // behind a little: run on, no sleep
  EXPECT_EQ(p.Step(1'042 * kMs, 50'040 * ms), 2 * ms);
  // A long stall: start over instead of running fast to catch up.
  EXPECT_EQ(p.Step(1'056 * kMs, 51'000 * ms), 0);
  EXPECT_EQ(p.Step(1'070 * kMs, 51'004 * ms), 10 * ms);
}

}  // namespace
}  // namespace host
