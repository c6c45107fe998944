#include "platform/bios.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace platform {
namespace {

struct BiosPc {
  Machine m;
  Pic pic{m};
  Pit pit{m, pic};
  Vga vga{m};
  Bios bios{m, pic, vga};

  Regs Int(std::uint8_t vector, std::uint16_t ax) {
    Regs r;
    r.ax = ax;
    m.Int(vector, r);
    return r;
  }
};

TEST(BiosTest, ModeSetLoadsTheModeDefaults) {
  BiosPc pc;
  pc.vga.Plane(3)[0x7FFF] = 0xAA;
  pc.m.Out8(0x3C8, 0x41);
  for (int i = 0; i < 3; ++i) pc.m.Out8(0x3C9, 0x3F);
  pc.m.Out16(0x3D4, 0x0009);
  pc.Int(0x10, 0x000E);

  for (int k = 0; k < 4; ++k) {
    for (std::uint32_t i = 0; i < Vga::kPlaneSize; ++i) ASSERT_EQ(pc.vga.Plane(k)[i], 0);
  }
  // Colours 0-7 use DAC 00h-07h and colours 8-15 DAC 10h-17h.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(pc.vga.Attribute(c), c < 8 ? c : c + 8) << c;
  EXPECT_EQ(pc.vga.Attribute(0x10), 0x01);
  EXPECT_EQ(pc.vga.Attribute(0x12), 0x0F);
  EXPECT_EQ(pc.vga.Crtc(0x09), 0xC0);
  EXPECT_EQ(pc.vga.Sequencer(0x02), 0x0F);
  EXPECT_EQ(pc.vga.Graphics(0x04), 0x00);
  EXPECT_EQ(pc.vga.Graphics(0x05), 0x00);
  EXPECT_EQ(pc.vga.Graphics(0x08), 0xFF);
  // The 16 CGA colours repeated: bits 2-0 the colour, bit 4 the intensity.
  const struct {
    int index;
    DacColour colour;
  } dac[] = {
      {0x00, {0x00, 0x00, 0x00}}, {0x01, {0x00, 0x00, 0x2A}}, {0x06, {0x2A, 0x15, 0x00}},
      {0x07, {0x2A, 0x2A, 0x2A}}, {0x0E, {0x2A, 0x15, 0x00}}, {0x10, {0x15, 0x15, 0x15}},
      {0x14, {0x3F, 0x15, 0x15}}, {0x16, {0x3F, 0x3F, 0x15}}, {0x17, {0x3F, 0x3F, 0x3F}},
      {0x23, {0x00, 0x2A, 0x2A}}, {0x3D, {0x3F, 0x15, 0x3F}}, {0x40, {0, 0, 0}},
      {0x41, {0, 0, 0}},          {0xFF, {0, 0, 0}},
  };
  for (const auto& d : dac) EXPECT_EQ(pc.vga.Dac(d.index), d.colour) << "DAC " << d.index;
  EXPECT_EQ(pc.m.Read8(Bios::kVideoMode), 0x0E);
  EXPECT_EQ(pc.Int(0x10, 0x0F00).ax & 0xFF, 0x0E);
}

TEST(BiosTest, TextModeSetClearsTheTextBufferAndLoadsTheSixtyFourColours) {
  BiosPc pc;
  pc.Int(0x10, 0x000E);
  pc.m.Write16(0xB8000 + 3998, 0x4141);
  pc.Int(0x10, 0x0003);
  EXPECT_EQ(pc.m.Read16(0xB8000), 0x0720);
  EXPECT_EQ(pc.m.Read16(0xB8000 + 3998), 0x0720);
  EXPECT_EQ(pc.vga.Dac(0x07), (DacColour{0x2A, 0x2A, 0x2A}));
  EXPECT_EQ(pc.vga.Dac(0x14), (DacColour{0x2A, 0x15, 0x00}));
  EXPECT_EQ(pc.vga.Dac(0x38), (DacColour{0x15, 0x15, 0x15}));
  EXPECT_EQ(pc.vga.Dac(0x3F), (DacColour{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(pc.vga.Attribute(0x06), 0x14);
  EXPECT_EQ(pc.m.Read8(Bios::kVideoMode), 0x03);
}

// The text at row `row` of the text screen, trailing blanks dropped.
std::string TextRow(BiosPc& pc, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text.push_back(static_cast<char>(pc.m.Read8(0xB8000 + (row * 80 + column) * 2)));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void Type(BiosPc& pc, std::string_view text) {
  for (const char c : text) pc.Int(0x10, static_cast<std::uint16_t>(0x0E00 | std::uint8_t(c)));
}

std::uint16_t CrtcCursor(BiosPc& pc) {
  return static_cast<std::uint16_t>(pc.vga.Crtc(0x0E) << 8 | pc.vga.Crtc(0x0F));
}

// The teletype writes at the cursor and keeps the cell's attribute; CR, LF and backspace move
// the cursor, a bell writes nothing, the 81st character wraps; the BIOS data area, function
// 03h and the CRTC's cursor registers all follow.
TEST(BiosTest, TeletypeWritesAtTheCursorAndMovesIt) {
  BiosPc pc;
  pc.Int(0x10, 0x0003);
  EXPECT_EQ(pc.vga.Plane(2)[0x41 * 32 + 16], 0);  // the ROM font's glyphs are 16 rows of 32
  pc.m.Write8(0xB8000 + 1, 0x1E);
  Type(pc,
       "Ab\x07"
       "c\x08"
       "C\r\nx\n");
  EXPECT_EQ(TextRow(pc, 0), "AbC");
  EXPECT_EQ(pc.m.Read8(0xB8000 + 1), 0x1E);
  EXPECT_EQ(pc.m.Read8(0xB8000 + 3), 0x07);
  EXPECT_EQ(TextRow(pc, 1), "x");
  EXPECT_EQ(pc.m.Read16(Bios::kCursorPositions), 0x0201);  // row 2, column 1
  EXPECT_EQ(CrtcCursor(pc), 2 * 80 + 1);
  Regs r;
  r.ax = 0x0300;
  pc.m.Int(0x10, r);
  EXPECT_EQ(r.dx, 0x0201);
  EXPECT_EQ(r.cx, 0x0607);

  Type(pc, "\r" + std::string(81, '#'));
  EXPECT_EQ(TextRow(pc, 2), std::string(80, '#'));
  EXPECT_EQ(TextRow(pc, 3), "#");
  r = Regs{};
  r.ax = 0x0200;
  r.dx = 0x1814;  // row 24, column 20
  pc.m.Int(0x10, r);
  EXPECT_EQ(CrtcCursor(pc), 24 * 80 + 20);
}

// A line feed on the bottom row moves the whole screen up one row; the new bottom row is blank
// in the attribute found at the cursor.
TEST(BiosTest, TeletypeScrollsAtTheBottomRow) {
  BiosPc pc;
  pc.Int(0x10, 0x0003);
  for (int line = 0; line < 25; ++line) {
    Type(pc, "line " + std::to_string(line));
    if (line < 24) Type(pc, "\r\n");
  }
  pc.m.Write8(0xB8000 + 24 * 80 * 2 + 1, 0x4E);  // under the cursor once CR has moved it
  Type(pc, "\r\nlast");
  EXPECT_EQ(TextRow(pc, 0), "line 1");
  EXPECT_EQ(TextRow(pc, 23), "line 24");
  EXPECT_EQ(TextRow(pc, 24), "last");
  EXPECT_EQ(pc.m.Read8(0xB8000 + (24 * 80 + 60) * 2 + 1), 0x4E);
  EXPECT_EQ(pc.m.Read8(0xB8000 + (23 * 80 + 60) * 2 + 1), 0x07);
  EXPECT_EQ(pc.m.Read16(Bios::kCursorPositions), 0x1804);
}

TEST(BiosTest, ModeSetWithBitSevenKeepsScreenMemory) {
  BiosPc pc;
  pc.Int(0x10, 0x000E);
  pc.vga.Plane(1)[123] = 0x5A;
  pc.Int(0x10, 0x008E);
  EXPECT_EQ(pc.vga.Plane(1)[123], 0x5A);
  EXPECT_EQ(pc.m.Read8(Bios::kVideoMode), 0x0E);
}

TEST(BiosTest, OtherVideoModesAreAMachineFault) {
  BiosPc pc;
  EXPECT_THROW(pc.Int(0x10, 0x0013), MachineFault);
}

TEST(BiosTest, KeyboardBufferHoldsFifteenKeysAndDropsTheSixteenth) {
  BiosPc pc;
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(
        pc.bios.PushKey(static_cast<std::uint8_t>(0x10 + i), static_cast<std::uint8_t>('a' + i)));
  }
  EXPECT_FALSE(pc.bios.PushKey(0x2C, 'z'));
  EXPECT_EQ(pc.bios.KeysWaiting(), 15);

  Regs status = pc.Int(0x16, 0x0100);
  EXPECT_FALSE(status.zero());
  EXPECT_EQ(status.ax, 0x1061);
  EXPECT_EQ(pc.bios.KeysWaiting(), 15) << "AH=01h leaves the key in the buffer";

  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(pc.Int(0x16, 0x0000).ax, ((0x10 + i) << 8) | ('a' + i));
  }
  EXPECT_TRUE(pc.Int(0x16, 0x0100).zero());
  // The ring keeps working across its end.
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(pc.bios.PushKey(0x1C, 0x0D));
    ASSERT_EQ(pc.Int(0x16, 0x0000).ax, 0x1C0D);
  }
}

TEST(BiosTest, EnhancedCursorKeysReadLikeKeypadKeysThroughTheOriginalFunctions) {
  BiosPc pc;
  pc.bios.PushKey(0x48, 0xE0);
  EXPECT_EQ(pc.Int(0x16, 0x0100).ax, 0x4800);
  EXPECT_EQ(pc.Int(0x16, 0x1100).ax, 0x48E0);
  EXPECT_EQ(pc.Int(0x16, 0x0000).ax, 0x4800);
  pc.bios.PushKey(0x50, 0xE0);
  EXPECT_EQ(pc.Int(0x16, 0x1000).ax, 0x50E0);
}

TEST(BiosTest, ReadKeyWaitsWithInterruptsOnUntilTheHostTypes) {
  BiosPc pc;
  pc.vga.SetRetraceHook([&](std::uint64_t frame) {
    if (frame == 100) pc.bios.PushKey(0x01, 0x1B);
  });
  pc.m.Cli();  // the BIOS enables interrupts itself while it waits
  const std::uint32_t ticks = pc.bios.TickCount();
  Regs r = pc.Int(0x16, 0x0000);
  EXPECT_EQ(r.ax, 0x011B);
  EXPECT_GE(pc.m.Now(), Vga::RetraceStartTime(100));
  EXPECT_LE(pc.m.Now(), Vga::RetraceStartTime(100) + 20'000);
  // 1.41 s of waiting: the timer kept ticking.
  EXPECT_EQ(pc.bios.TickCount() - ticks, 25u);
  EXPECT_FALSE(pc.m.InterruptsEnabled());
}

TEST(BiosTest, ReadKeyWithNothingToFeedTheKeyboardIsAMachineFault) {
  BiosPc pc;
  EXPECT_THROW(pc.Int(0x16, 0x0000), MachineFault);
  EXPECT_GE(pc.m.Now(), Bios::kKeyWaitLimit);
  EXPECT_LT(pc.m.Now(), Bios::kKeyWaitLimit + kNanosPerSecond);
}

TEST(BiosTest, TimerHandlerCountsTicksCallsUserTickAndAcknowledges) {
  BiosPc pc;
  pc.bios.SetTickCount(1000);
  int user_ticks = 0;
  pc.m.SetVector(0x1C, pc.m.RegisterHandler(0x1000, "user tick", [&](Regs&) { ++user_ticks; }));
  // A program's timer hook that chains to the handler it found, as DOS programs do.
  const FarPtr saved = pc.m.GetVector(0x08);
  int own_ticks = 0;
  pc.m.SetVector(0x08, pc.m.RegisterHandler(0x1000, "program timer", [&](Regs& r) {
    ++own_ticks;
    pc.m.JumpFar(saved, r);
  }));
  pc.m.AdvanceTo(kNanosPerSecond);  // 18.2 ticks a second
  EXPECT_EQ(own_ticks, 18);
  EXPECT_EQ(user_ticks, 18);
  EXPECT_EQ(pc.bios.TickCount(), 1018u);
  EXPECT_EQ(pc.m.Read16(Bios::kTickCount), 1018u);
  EXPECT_EQ(pc.pic.InService(0), 0) << "the chained handler sent the EOI";
}

TEST(BiosTest, TickCountWrapsAtMidnightAndSetsTheFlag) {
  BiosPc pc;
  pc.bios.SetTickCount(Bios::kTicksPerDay - 1);
  pc.m.Write8(Bios::kMotorTimeout, 1);
  pc.m.Write8(Bios::kMotorStatus, 0x81);
  pc.m.AdvanceTo(60'000'000);  // one tick (54.9 ms)
  EXPECT_EQ(pc.bios.TickCount(), 0u);
  EXPECT_EQ(pc.m.Read8(Bios::kMidnightFlag), 1);
  EXPECT_EQ(pc.m.Read8(Bios::kMotorTimeout), 0);
  EXPECT_EQ(pc.m.Read8(Bios::kMotorStatus), 0x80) << "motor bits off";
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(BiosUnhookedIrqTest, UnhookedHardwareInterruptsAreAcknowledged) {
  for (int irq : {2, 7, 11}) {
    Machine m;
    Pic pic(m);
    Vga vga(m);
    Bios bios(m, pic, vga);
    m.Out8(0x21, 0x00);
    m.Out8(0xA1, 0x00);
    pic.RaiseIrq(irq);
    EXPECT_EQ(pic.InService(0), 0) << "IRQ " << irq;
    EXPECT_EQ(pic.InService(1), 0) << "IRQ " << irq;
  }
}

}  // namespace
}  // namespace platform
