#include "platform/pic.h"

#include <gtest/gtest.h>

#include "pic_fixture.h"

namespace platform {
namespace {

TEST_F(PicFixture, IrqRaisedUnderCliIsDeliveredAtSti) {
  Hook(0x08);
  m.Out8(0x21, 0xFE);
  m.Cli();
  pic.RaiseIrq(0);
  m.Advance(10'000);
  EXPECT_EQ(count[0x08], 0);
  m.Sti();
  EXPECT_EQ(count[0x08], 1);
}

TEST_F(PicFixture, MaskedLineIsNeverDelivered) {
  Hook(0x0F);
  m.Out8(0x21, 0xFF);
  pic.RaiseIrq(7);
  m.Advance(10'000);
  EXPECT_EQ(count[0x0F], 0);
  m.Out8(0x21, 0x7F);  // unmasking lets the latched request through
  EXPECT_EQ(count[0x0F], 1);
}

TEST_F(PicFixture, SlaveIrqNeedsEoiToBothChipsBeforeTheNextOne) {
  Hook(0x73, /*eoi=*/false);
  m.Out8(0xA1, 0xF7);  // IRQ 11 = slave input 3
  m.Out8(0x21, 0xFB);  // cascade
  pic.RaiseIrq(11);
  EXPECT_EQ(count[0x73], 1);
  EXPECT_EQ(pic.InService(0), 0x04);
  EXPECT_EQ(pic.InService(1), 0x08);
  pic.RaiseIrq(11);
  EXPECT_EQ(count[0x73], 1);  // blocked while in service
  m.Out8(0xA0, 0x20);
  m.Out8(0x20, 0x20);
  EXPECT_EQ(count[0x73], 2);
}

TEST_F(PicFixture, Irq2ReachesVector0Ah) {
  Hook(0x0A);
  m.Out8(0x21, 0xFB);
  pic.RaiseIrq(2);
  EXPECT_EQ(count[0x0A], 1);
}

}  // namespace
}  // namespace platform
