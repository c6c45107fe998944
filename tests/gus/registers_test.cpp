// The card's ports, register file, reset and DRAM I/O.
#include <gtest/gtest.h>

#include <set>

#include "gus_fixture.h"
#include "platform/gus/gf1_voice.h"

namespace platform::testing {
namespace {

using RegistersTest = GusFixture;

// Drives the card through its ports and registers and checks what reads back or changes. The port
// test builds a machine of its own; the others share the fixture's card. Voice registers belong to
// the voice picked by the last Select and read back at their number plus 80h, so a test selects a
// voice before it touches them. A 16-bit register is written low byte first and takes its value
// with the high byte.
TEST(GusPortsTest, AnswersOnlyItsOwnPortsAtItsBase) {
  struct Recorder : PortDevice {
    std::set<std::uint16_t> seen;
    std::uint8_t In8(std::uint16_t) override { return 0xFF; }
    void Out8(std::uint16_t port, std::uint8_t) override { seen.insert(port); }
  } floor;
  Machine m;
  // The recorder takes the whole range before the card is built, so a port it never sees is one
  // the card has taken over.
  m.MapPorts(0x200, 0x3FF, &floor);
  Pic pic(m);
  Dma dma(m);
  Gus gus(m, pic, dma, GusConfig{0x240, false});
  const std::set<std::uint16_t> own = {0x240, 0x246, 0x248, 0x249, 0x24B, 0x24F,
                                       0x342, 0x343, 0x344, 0x345, 0x347};
  for (std::uint16_t port = 0x200; port <= 0x3FF; ++port) m.Out8(port, 0);
  for (std::uint16_t port = 0x200; port <= 0x3FF; ++port) {
    EXPECT_EQ(floor.seen.count(port) == 0, own.count(port) == 1) << std::hex << port;
  }
}

TEST_F(RegistersTest, VoiceRegistersReadBackAsTheChipKeepsThem) {
  StartCard();
  struct Case {
    std::uint8_t reg;
    std::uint16_t written;
    std::uint16_t read;
    bool wide;
  };
  // Where the two values differ, the chip drops bits: 1234h in register 05h loses its low five and
  // reads 1220h.
  const Case cases[] = {
      {0x01, 0x1235, 0x1235, true}, {0x02, 0xFFFF, 0x1FFF, true},  // address bits 19-7
      {0x03, 0xFFFF, 0xFFE0, true}, {0x05, 0x1234, 0x1220, true},  // 4 fraction bits kept
      {0x0A, 0x0123, 0x0123, true}, {0x0B, 0xFFFF, 0xFFFF, true},  // 9 fraction bits kept
      {0x09, 0xF7FF, 0xF7F0, true},                                // 12-bit level
      {0x06, 0x3F, 0x3F, false},    {0x07, 0x40, 0x40, false},
      {0x08, 0xF7, 0xF7, false},    {0x0C, 0x1F, 0x0F, false},
  };
  for (const Case& c : cases) {
    Select(9);
    if (c.wide) {
      Write16(c.reg, c.written);
      EXPECT_EQ(Read16(static_cast<std::uint8_t>(c.reg | 0x80)), c.read) << std::hex << +c.reg;
    } else {
      Write8(c.reg, static_cast<std::uint8_t>(c.written));
      EXPECT_EQ(Read8(static_cast<std::uint8_t>(c.reg | 0x80)), c.read) << std::hex << +c.reg;
    }
  }
  Select(10);
  EXPECT_EQ(Read16(0x81), 0);  // another voice's registers are its own
}

TEST_F(RegistersTest, SixteenBitRegistersTakeEffectWhenTheHighByteArrives) {
  StartCard();
  Select(0);
  m.Out8(kBase + 0x103, 0x01);
  m.Out8(kBase + 0x104, 0x34);
  // The low byte alone must change nothing, or the voice would run at 0034h until the high byte
  // comes.
  EXPECT_EQ(gus.VoiceState(0).frequency, 0);
  m.Out8(kBase + 0x105, 0x12);
  EXPECT_EQ(gus.VoiceState(0).frequency, 0x1234);
}

TEST_F(RegistersTest, DramIsReachedThroughRegisters43And44AndPort107) {
  StartCard();
  for (std::uint32_t a : {0x00000u, 0x0FFFFu, 0x10000u, 0x7ABCDu, 0xFFFFFu}) {
    Poke(a, static_cast<std::uint8_t>(a ^ 0x5A));
  }
  for (std::uint32_t a : {0x00000u, 0x0FFFFu, 0x10000u, 0x7ABCDu, 0xFFFFFu}) {
    EXPECT_EQ(Peek(a), static_cast<std::uint8_t>(a ^ 0x5A)) << std::hex << a;
  }
  Poke(0x10001, 0xA5);
  Write16(0x43, 0x0001);
  Write8(0x44, 0xF1);  // 20 address lines: bits 7-4 are dropped
  EXPECT_EQ(m.In8(kBase + 0x107), 0xA5);
  // Going through port 107h leaves the address where it was; it does not step on to the next byte.
  EXPECT_EQ(Read16(0x43), 0x0001);
  EXPECT_EQ(Read8(0x44), 0x01);
}

TEST_F(RegistersTest, ResetStopsEverythingButKeepsCardMemory) {
  StartCard(32);
  Poke(0x1234, 0x77);
  Select(5);
  // Values unlike the ones expected after the reset, so that a register the reset misses shows up.
  Write8(0x00, 0x08);
  Write16(0x09, 0xF000);
  Write8(0x0C, 15);
  Write8(0x0D, 0x00);
  Write8(0x45, 0x04);
  Write8(0x4C, 0x00);
  EXPECT_EQ(Read8(0x4C), 0x00);
  Select(5);
  EXPECT_EQ(Read8(0x80), 0x03);
  EXPECT_EQ(Read8(0x8D), 0x03);
  EXPECT_EQ(Read16(0x89), 0);
  EXPECT_EQ(Read8(0x8C), 7);
  // The low bits hold the voice count less one: 13 is 14 voices, though the card was started with
  // 32.
  EXPECT_EQ(Read8(0x8E), 0xE0 | 13);
  EXPECT_EQ(Read8(0x45), 0);
  EXPECT_EQ(Peek(0x1234), 0x77);
  // The DAC and IRQ enables only stick once the chip runs.
  Write8(0x4C, 0x07);
  EXPECT_EQ(Read8(0x4C), 0x01);
  Write8(0x4C, 0x07);
  EXPECT_EQ(Read8(0x4C), 0x07);
}

TEST_F(RegistersTest, RegisterWritesAreReportedWhenTheyTakeEffect) {
  std::vector<std::tuple<int, std::uint8_t, std::uint16_t>> writes;
  gus.ObserveRegisterWrites([&](VirtualTime, int voice, std::uint8_t reg, std::uint16_t value) {
    writes.emplace_back(voice, reg, value);
  });
  Select(3);
  Write16(0x01, 0x0400);
  Write8(0x0C, 0x08);
  // Two entries for three calls: selecting a voice is not reported, and a 16-bit write is reported
  // once, not byte by byte.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], std::make_tuple(3, std::uint8_t{0x01}, std::uint16_t{0x0400}));
  EXPECT_EQ(writes[1], std::make_tuple(3, std::uint8_t{0x0C}, std::uint16_t{0x08}));
}

}  // namespace
}  // namespace platform::testing
