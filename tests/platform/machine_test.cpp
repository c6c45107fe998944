#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pic.h"
#include "platform/pit.h"

namespace platform {
namespace {

TEST(MachineTest, PortAccessCostsOneBusCycleAndUnmappedPortsFloat) {
  Machine m;
  EXPECT_EQ(m.In8(0x300), 0xFF);
  m.Out8(0x300, 1);
  m.Out16(0x300, 0x1234);
  EXPECT_EQ(m.Now(), 3 * kPortAccessCost);
}

TEST(MachineTest, Out16WritesLowByteToPortAndHighByteToNextPort) {
  struct Recorder : PortDevice {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint8_t In8(std::uint16_t) override { return 0; }
    void Out8(std::uint16_t port, std::uint8_t v) override { writes.emplace_back(port, v); }
  } rec;
  Machine m;
  m.MapPorts(0x3C4, 0x3C5, &rec);
  m.Out16(0x3C4, 0x0F02);
  ASSERT_EQ(rec.writes.size(), 2u);
  EXPECT_EQ(rec.writes[0], std::make_pair(std::uint16_t{0x3C4}, std::uint8_t{0x02}));
  EXPECT_EQ(rec.writes[1], std::make_pair(std::uint16_t{0x3C5}, std::uint8_t{0x0F}));
  EXPECT_EQ(m.Now(), kPortAccessCost);
}

TEST(MachineTest, EventsRunInTimeOrderAtTheirOwnTime) {
  Machine m;
  std::vector<std::pair<int, VirtualTime>> seen;
  auto a = m.AddEvent("a", [&] { seen.emplace_back(1, m.Now()); });
  auto b = m.AddEvent("b", [&] { seen.emplace_back(2, m.Now()); });
  m.Schedule(b, 5'000);
  m.Schedule(a, 2'500);
  m.Advance(10'000);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(1, VirtualTime{2'500}));
  EXPECT_EQ(seen[1], std::make_pair(2, VirtualTime{5'000}));
  EXPECT_EQ(m.Now(), 10'000u);
}

TEST(MachineTest, SegmentOffsetAddressingWrapsAtOneMebibyte) {
  Machine m;
  m.Write8(FarPtr{0x0010, 0xFFFF}, 0xAB);  // FFFF:0010 = 100000h -> 0
  EXPECT_EQ(m.Ram()[0], 0xAB);
  m.Write16(FarPtr{0x0002, 0x1234}, 0xBEEF);
  EXPECT_EQ(m.Read8(0x12342), 0xEF);
  EXPECT_EQ(m.Read8(0x12343), 0xBE);
}

TEST(MachineTest, IntRunsTheHandlerTheVectorNamesWithInterruptsOff) {
  Machine m;
  bool flag_inside = true;
  FarPtr h = m.RegisterHandler(0xF000, "test", [&](Regs& r) {
    flag_inside = m.InterruptsEnabled();
    r.ax = 0x4242;
  });
  m.SetVector(0x99, h);
  EXPECT_EQ(m.Read16(0x99 * 4), h.offset);
  EXPECT_EQ(m.Read16(0x99 * 4 + 2), h.segment);
  Regs r;
  m.Int(0x99, r);
  EXPECT_EQ(r.ax, 0x4242);
  EXPECT_FALSE(flag_inside);
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST(MachineTest, VectorWithoutHandlerIsAMachineFault) {
  Machine m;
  m.SetVector(0x99, FarPtr{0x1234, 0x5678});
  Regs r;
  EXPECT_THROW(m.Int(0x99, r), MachineFault);
  EXPECT_THROW(m.JumpFar(FarPtr{0, 0x9999}, r), MachineFault);
}

TEST(MachineTest, HookedVectorIsRestoredByteForByte) {
  Machine m;
  m.SetVector(0x99, FarPtr{0x1234, 0xF000});
  std::uint8_t before[4];
  m.ReadBlock(0x99 * 4, before, 4);
  const FarPtr saved = m.GetVector(0x99);
  m.SetVector(0x99, m.RegisterHandler(0x2000, "hook", [](Regs&) {}));
  m.SetVector(0x99, saved);
  std::uint8_t after[4];
  m.ReadBlock(0x99 * 4, after, 4);
  EXPECT_EQ(0, std::memcmp(before, after, 4));
}

struct PicFixture : ::testing::Test {
  Machine m;
  Pic pic{m};
  int count[256] = {};
  void Hook(std::uint8_t vector, bool eoi = true) {
    m.SetVector(vector, m.RegisterHandler(0xF000, "count", [this, vector, eoi](Regs&) {
      ++count[vector];
      if (eoi) {
        if (vector >= 0x70) m.Out8(0xA0, 0x20);
        m.Out8(0x20, 0x20);
      }
    }));
  }
};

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
  m.Out8(0x40, 0xA9);
  m.Out8(0x40, 0x04);
  EXPECT_EQ(pit.Divisor(), 1193u);
  const VirtualTime start = m.Now();
  m.AdvanceTo(start + 20 * kNanosPerSecond);
  EXPECT_EQ(count[0x08], 20003);  // 1000.152 Hz
}

}  // namespace
}  // namespace platform
