#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

}  // namespace
}  // namespace platform
