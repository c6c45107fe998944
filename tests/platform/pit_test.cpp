/*
 * Counts timer interrupts on vector 08h over virtual time, first at the starting divisor 65536,
 * then at 1193.
 */
#include "platform/pit.h"

#include <gtest/gtest.h>

#include "pic_fixture.h"

namespace platform {
namespace {

TEST_F(PicFixture, PitRatesForDivisor1193And65536) {
  Pit pit(m, pic);
  Hook(0x08);
  m.Out8(0x21, 0xFE);
  m.Advance(kNanosPerSecond);
  EXPECT_EQ(count[0x08], 18);  // 18.2065 Hz
  m.Advance(9 * kNanosPerSecond);
  EXPECT_EQ(count[0x08], 182);
  count[0x08] = 0;
  m.Out8(0x43, 0x36);
  // Low byte first, then high: 04A9h is 1193.
  m.Out8(0x40, 0xA9);
  m.Out8(0x40, 0x04);
  EXPECT_EQ(pit.Divisor(), 1193u);
  const VirtualTime start = m.Now();
  m.AdvanceTo(start + 20 * kNanosPerSecond);
  EXPECT_EQ(count[0x08], 20003);  // 1000.152 Hz
}

}  // namespace
}  // namespace platform
