#include "platform/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/bios.h"
#include "platform/pic.h"

namespace platform {
namespace {

constexpr std::uint32_t kScreen = 0xA0000;

// A PC with the BIOS in mode 0Eh, as the program finds it after its mode set.
struct VgaPc {
  Machine m;
  Pic pic{m};
  Vga vga{m};
  Bios bios{m, pic, vga};
  VgaPc() { SetMode(0x0E); }
  void SetMode(std::uint8_t mode) {
    Regs r;
    r.ax = mode;
    m.Int(0x10, r);
  }
  void MapMask(std::uint8_t mask) { m.Out16(0x3C4, static_cast<std::uint16_t>(mask << 8 | 0x02)); }
  void Graphics(std::uint8_t index, std::uint8_t value) {
    m.Out16(0x3CE, static_cast<std::uint16_t>(value << 8 | index));
  }
  std::vector<std::uint8_t> Render() {
    std::vector<std::uint8_t> rgb(Vga::kWidth * Vga::kHeight * 3, 0x5A);
    vga.RenderRgb(rgb.data());
    return rgb;
  }
};

// The program's WaitRetrace: until bit 3 is set, then until it is clear again.
void WaitRetrace(Machine& m) {
  while (!(m.In8(0x3DA) & 0x08)) {
  }
  while (m.In8(0x3DA) & 0x08) {
  }
}

// Start and end of frame n's retrace from the 449-line, 800-dot, 25.175 MHz timing.
double RetraceStartNs(int n) {
  return ((n - 1) * 449.0 + 412.0) * 800.0 * 1e9 / 25.175e6;
}
double RetraceEndNs(int n) {
  return RetraceStartNs(n) + 2 * 800.0 * 1e9 / 25.175e6;
}

TEST(VgaTest, WriteOfThirtyHexIntoPlaneZeroGivesColourOneAtPixelsTwoAndThree) {
  VgaPc pc;
  pc.MapMask(0x01);
  pc.m.Write8(kScreen, 0x30);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(pc.vga.PixelColour(x, 0), (x == 2 || x == 3) ? 1 : 0) << "pixel " << x;
  }
  // Colour 1 is DAC entry 1, blue (00h, 00h, 2Ah) after the mode set.
  const auto rgb = pc.Render();
  EXPECT_EQ(rgb[2 * 3 + 2], 0xAA);
  EXPECT_EQ(rgb[3 * 3 + 2], 0xAA);
  EXPECT_EQ(rgb[1 * 3 + 2], 0x00);
}

TEST(VgaTest, MapMaskSelectsThePlanesAWriteReplacesWholly) {
  struct Case {
    std::uint8_t mask;
    std::uint8_t value;
    std::array<std::uint8_t, 4> expected;  // planes start as 0Fh
  };
  const Case cases[] = {
      {0x01, 0xF0, {0xF0, 0x0F, 0x0F, 0x0F}},
      {0x05, 0x00, {0x00, 0x0F, 0x00, 0x0F}},  // 0 bits clear the pixels in enabled planes
      {0x0F, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
      {0xFF, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},  // bits above 3 ignored
      {0x00, 0xFF, {0x0F, 0x0F, 0x0F, 0x0F}},
  };
  for (const Case& c : cases) {
    VgaPc pc;
    for (int k = 0; k < 4; ++k) pc.vga.Plane(k)[100] = 0x0F;
    pc.MapMask(c.mask);
    pc.m.Write8(kScreen + 100, c.value);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(pc.vga.Plane(k)[100], c.expected[k]) << "mask " << int(c.mask) << " plane " << k;
    }
  }
}

TEST(VgaTest, ReadMapSelectChoosesThePlaneAReadReturns) {
  VgaPc pc;
  for (int k = 0; k < 4; ++k) {
    pc.MapMask(static_cast<std::uint8_t>(1 << k));
    pc.m.Write8(kScreen + 0x1234, static_cast<std::uint8_t>(0x10 + k));
  }
  EXPECT_EQ(pc.m.Read8(kScreen + 0x1234), 0x10) << "plane 0 after the mode set";
  for (int k : {3, 2, 1, 0}) {
    pc.Graphics(0x04, static_cast<std::uint8_t>(k));
    EXPECT_EQ(pc.m.Read8(kScreen + 0x1234), 0x10 + k);
  }
  pc.Graphics(0x04, 0x06);  // only bits 1-0 count
  EXPECT_EQ(pc.m.Read8(kScreen + 0x1234), 0x12);
}

TEST(VgaTest, GraphicsControllerWritePathModes) {
  // A read of offset 7 loads the latches with {11h, 22h, 44h, 88h}; the write goes to offset 8,
  // whose planes hold 00h.
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> registers;
    std::uint8_t cpu;
    std::array<std::uint8_t, 4> expected;
  };
  const Case cases[] = {
      {"set/reset on planes 0, 1", {{0x00, 0x01}, {0x01, 0x03}}, 0x5A, {0xFF, 0x00, 0x5A, 0x5A}},
      {"bit mask keeps latched bits", {{0x08, 0x0F}}, 0xFF, {0x1F, 0x2F, 0x4F, 0x8F}},
      {"rotate right by 4", {{0x03, 0x04}}, 0x12, {0x21, 0x21, 0x21, 0x21}},
      {"xor with latches", {{0x03, 0x18}}, 0xFF, {0xEE, 0xDD, 0xBB, 0x77}},
      {"write mode 1 copies latches", {{0x05, 0x01}}, 0x00, {0x11, 0x22, 0x44, 0x88}},
      {"write mode 2 colour 5", {{0x05, 0x02}}, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
      {"write mode 3 masks by data", {{0x05, 0x03}, {0x00, 0x0F}}, 0xF0, {0xF1, 0xF2, 0xF4, 0xF8}},
  };
  for (const Case& c : cases) {
    VgaPc pc;
    const std::array<std::uint8_t, 4> initial = {0x11, 0x22, 0x44, 0x88};
    for (int k = 0; k < 4; ++k) pc.vga.Plane(k)[7] = initial[k];
    for (auto [index, value] : c.registers) pc.Graphics(index, value);
    pc.m.Read8(kScreen + 7);
    pc.m.Write8(kScreen + 8, c.cpu);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pc.vga.Plane(k)[8], c.expected[k]) << c.what << " " << k;
  }
}

// A run of word stores at once leaves what the CPU's stores one by one leave: odd/even text
// memory, planar graphics memory with a map mask, a write mode that is not the plain one, an odd
// start and a run past the window.
TEST(VgaTest, StoredWordsLeaveWhatStoresOneByOneLeave) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint8_t map_mask;  // 0: the mode's own
    std::vector<std::pair<std::uint8_t, std::uint8_t>> graphics;
    std::uint32_t linear, count;
  };
  const Case cases[] = {
      {"text buffer", 0x03, 0, {}, 0xB8000, 0x4000},
      {"text, a few cells in", 0x03, 0, {}, 0xB8000 + 160, 80},
      {"planar, planes 1 and 2", 0x0E, 0x06, {}, 0xA0000 + 100, 1000},
      {"planar, write mode 2", 0x0E, 0x0F, {{0x05, 0x02}}, 0xA0000, 50},
      {"odd start", 0x03, 0, {}, 0xB8001, 10},
      {"past the window's end", 0x03, 0, {}, 0xBFFF0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VgaPc at_once, one_by_one;
    for (VgaPc* pc : {&at_once, &one_by_one}) {
      pc->SetMode(c.mode);
      for (int k = 0; k < 4; ++k) {
        for (std::uint32_t o = 0; o < Vga::kPlaneSize; ++o) {
          pc->vga.Plane(k)[o] = static_cast<std::uint8_t>(o * 7 + k);
        }
      }
      if (c.map_mask != 0) pc->MapMask(c.map_mask);
      for (auto [index, value] : c.graphics) pc->Graphics(index, value);
    }
    at_once.vga.StoreWords(c.linear, c.count, 0x1E5A);
    for (std::uint32_t i = 0; i < c.count; ++i) one_by_one.m.Write16(c.linear + 2 * i, 0x1E5A);
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(std::equal(at_once.vga.Plane(k), at_once.vga.Plane(k) + Vga::kPlaneSize,
                             one_by_one.vga.Plane(k)))
          << "plane " << k;
    }
  }
}

TEST(VgaTest, ReadModeOneComparesColours) {
  VgaPc pc;
  const std::array<std::uint8_t, 4> planes = {0xF0, 0xCC, 0x00, 0xFF};
  for (int k = 0; k < 4; ++k) pc.vga.Plane(k)[9] = planes[k];
  pc.Graphics(0x05, 0x08);
  pc.Graphics(0x02, 0x0B);  // colour 11 = planes 0, 1, 3
  EXPECT_EQ(pc.m.Read8(kScreen + 9), 0xC0);
  pc.Graphics(0x07, 0x0C);  // compare planes 2 and 3 only: colour 8 there
  EXPECT_EQ(pc.m.Read8(kScreen + 9), 0xFF);
}

TEST(VgaTest, ScanDoublingShowsEachLineTwiceUntilMaximumScanLineIsZero) {
  VgaPc pc;
  pc.MapMask(0x0F);
  pc.m.Write8(kScreen + 15'920, 0x80);  // memory line 199
  pc.m.Write8(kScreen + 31'920, 0x40);  // memory line 399
  // Mode 0Eh: 200 memory lines, each on two screen lines.
  EXPECT_EQ(pc.vga.Crtc(0x09), 0xC0);
  EXPECT_EQ(pc.vga.PixelColour(0, 398), 15);
  EXPECT_EQ(pc.vga.PixelColour(0, 399), 15);
  EXPECT_EQ(pc.vga.PixelColour(1, 399), 0);
  auto rgb = pc.Render();
  EXPECT_EQ(rgb[(398 * 640) * 3], 0xFF);
  EXPECT_EQ(rgb[(399 * 640) * 3], 0xFF);

  pc.m.Out16(0x3D4, 0x0009);
  EXPECT_EQ(pc.vga.Crtc(0x09), 0x00);
  EXPECT_EQ(pc.vga.PixelColour(0, 199), 15) << "line 199 now shows its own memory";
  EXPECT_EQ(pc.vga.PixelColour(0, 398), 0);
  EXPECT_EQ(pc.vga.PixelColour(0, 399), 0);
  EXPECT_EQ(pc.vga.PixelColour(1, 399), 15) << "offset 31,920 is line 399's first byte";
  rgb = pc.Render();
  EXPECT_EQ(rgb[(399 * 640 + 1) * 3], 0xFF);
  EXPECT_EQ(rgb[(398 * 640 + 1) * 3], 0x00);
}

TEST(VgaTest, RenderMapsColoursThroughPaletteRegistersAndScalesDacValues) {
  VgaPc pc;
  pc.MapMask(0x08);
  pc.m.Write8(kScreen, 0x80);  // colour 8 at pixel 0
  pc.MapMask(0x09);
  pc.m.Write8(kScreen + 1, 0x80);  // colour 9 at pixel 8
  pc.m.Out8(0x3C8, 0x10);          // colour 8 -> DAC 10h, colour 9 -> DAC 11h
  for (std::uint8_t v : {63, 32, 1, 0, 16, 62}) pc.m.Out8(0x3C9, v);
  const auto rgb = pc.Render();
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 4);
  EXPECT_EQ(rgb[8 * 3 + 0], 0);
  EXPECT_EQ(rgb[8 * 3 + 1], 65);
  EXPECT_EQ(rgb[8 * 3 + 2], 251);
  // Colour 0 is DAC entry 0, black after the mode set.
  EXPECT_EQ(rgb[1 * 3], 0);
}

// Each mode decodes its own window: B800h in text mode, where characters and attributes
// interleave for the CPU and lie side by side in planes 0 and 1; A000h in mode 0Eh.
TEST(VgaTest, TextModeDecodesB800hOddEvenAndGraphicsModeA000h) {
  VgaPc pc;
  pc.SetMode(0x03);
  pc.vga.Plane(0)[0x4000] = 0x77;
  pc.m.Write8(kScreen + 0x4000, 0x12);
  EXPECT_EQ(pc.vga.Plane(0)[0x4000], 0x77);
  EXPECT_EQ(pc.m.Read8(kScreen + 0x4000), 0xFF);
  pc.m.Write16(0xB8000 + 162, 0x1E41);  // row 1, column 1: "A", yellow on blue
  EXPECT_EQ(pc.vga.Plane(0)[162], 0x41);
  EXPECT_EQ(pc.vga.Plane(1)[162], 0x1E);
  EXPECT_EQ(pc.vga.Plane(1)[163], 0x00);  // both bytes land at the even offset
  EXPECT_EQ(pc.m.Read16(0xB8000 + 162), 0x1E41);
  // The glyphs in plane 2 are out of the CPU's reach through the text window.
  const std::uint8_t glyph_row = pc.vga.Plane(2)[0x41 * 32 + 5];
  pc.m.Write8(0xB8000 + 0x41 * 32 + 5, 0x00);
  EXPECT_EQ(pc.vga.Plane(2)[0x41 * 32 + 5], glyph_row);

  pc.SetMode(0x0E);
  EXPECT_EQ(pc.m.Read8(0xB8000 + 162), 0xFF);
  pc.m.Write8(0xB8000 + 2, 0x55);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(pc.vga.Plane(k)[2], 0) << k;
}

// A cell shows its glyph (from the character ROM in plane 2) in the attribute's foreground on
// its background, through the text palette; the frame is 80 cells of 8 x 16 pixels.
TEST(VgaTest, TextCellsShowTheirGlyphsInTheAttributeColours) {
  VgaPc pc;
  pc.SetMode(0x03);
  pc.m.Write16(0xB8000 + (3 * 80 + 7) * 2, 0x1E91);    // "ae" (91h), yellow on blue
  pc.m.Write16(0xB8000 + (24 * 80 + 79) * 2, 0x4F9B);  // "o/" (9Bh), white on red
  struct Case {
    int row, column;
    std::uint8_t code;
    std::vector<int> fg, bg;
  };
  const Case cases[] = {
      {3, 7, 0x91, {255, 255, 85}, {0, 0, 170}},
      {24, 79, 0x9B, {255, 255, 255}, {170, 0, 0}},
      {0, 0, 0x20, {170, 170, 170}, {0, 0, 0}},
  };
  // Frame 8 of 16: the cursor (at 0,0) is in its dark phase.
  std::vector<std::uint8_t> rgb(Vga::kWidth * Vga::kHeight * 3);
  pc.vga.RenderRgb(rgb.data(), 8);
  int lit = 0;
  for (const Case& c : cases) {
    for (int y = 0; y < 16; ++y) {
      const std::uint8_t bits = pc.vga.Plane(2)[c.code * 32 + y];
      for (int x = 0; x < 8; ++x) {
        const std::size_t i = ((c.row * 16 + y) * 640 + c.column * 8 + x) * 3;
        const std::vector<int> got{rgb[i], rgb[i + 1], rgb[i + 2]};
        const bool on = bits & (0x80 >> x);
        lit += on;
        ASSERT_EQ(got, on ? c.fg : c.bg) << c.row << "," << c.column << " y " << y << " x " << x;
      }
    }
  }
  EXPECT_GT(lit, 40);  // the glyphs are there at all
}

// The cursor sits at the CRTC's cursor location, on the rows its start and end registers give,
// in the cell's foreground colour, shown for 8 frames of every 16; blinking characters (bit 7
// of the attribute) show for 16 frames of every 32.
TEST(VgaTest, CursorAndBlinkingCharactersFollowTheFrameCount) {
  VgaPc pc;
  pc.SetMode(0x03);
  pc.m.Write16(0xB8000 + (2 * 80 + 10) * 2, 0x0A20);  // a blank cell, green foreground
  pc.m.Write16(0xB8000 + (5 * 80) * 2, 0x8FDB);       // a full block, blinking white
  const std::uint16_t cell = 2 * 80 + 10;
  pc.m.Out16(0x3D4, static_cast<std::uint16_t>((cell & 0xFF00) | 0x0E));
  pc.m.Out16(0x3D4, static_cast<std::uint16_t>((cell << 8) | 0x0F));
  std::vector<std::uint8_t> rgb(Vga::kWidth * Vga::kHeight * 3);
  auto pixel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 3;
    return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  const std::vector<int> black{0, 0, 0}, green{85, 255, 85}, white{255, 255, 255};
  for (std::uint64_t frame : {0, 7, 8, 15, 16, 31, 32}) {
    pc.vga.RenderRgb(rgb.data(), frame);
    const bool cursor = frame % 16 < 8;
    EXPECT_EQ(pixel(80, 2 * 16 + 12), black) << frame;
    EXPECT_EQ(pixel(80, 2 * 16 + 13), cursor ? green : black) << frame;
    EXPECT_EQ(pixel(87, 2 * 16 + 14), cursor ? green : black) << frame;
    EXPECT_EQ(pixel(80, 2 * 16 + 15), black) << frame;
    EXPECT_EQ(pixel(3, 5 * 16 + 8), frame % 32 < 16 ? white : black) << frame;
  }
  // Bit 5 of the cursor start register switches the cursor off.
  pc.m.Out16(0x3D4, 0x2D0A);
  pc.vga.RenderRgb(rgb.data(), 0);
  EXPECT_EQ(pixel(80, 2 * 16 + 13), black);
}

TEST(VgaTest, DacIndexAdvancesAfterEachThreeValues) {
  VgaPc pc;
  pc.m.Out8(0x3C8, 5);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 0xFF}) pc.m.Out8(0x3C9, v);
  EXPECT_EQ(pc.vga.Dac(5), (DacColour{1, 2, 3}));
  EXPECT_EQ(pc.vga.Dac(6), (DacColour{4, 5, 63})) << "upper two bits dropped";
  // Two values of a third triple leave entry 7 as it was.
  const DacColour before = pc.vga.Dac(7);
  pc.m.Out8(0x3C9, 9);
  pc.m.Out8(0x3C9, 9);
  EXPECT_EQ(pc.vga.Dac(7), before);

  pc.m.Out8(0x3C7, 5);
  std::vector<int> read;
  for (int i = 0; i < 9; ++i) read.push_back(pc.m.In8(0x3C9));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 63, before.r, before.g, before.b}));
  // Index 255 wraps to 0.
  pc.m.Out8(0x3C8, 255);
  for (std::uint8_t v : {7, 7, 7, 8, 8, 8}) pc.m.Out8(0x3C9, v);
  EXPECT_EQ(pc.vga.Dac(255), (DacColour{7, 7, 7}));
  EXPECT_EQ(pc.vga.Dac(0), (DacColour{8, 8, 8}));
}

TEST(VgaTest, RetraceTimingFollowsTheFourHundredLineFrame) {
  VgaPc pc;
  EXPECT_NEAR(static_cast<double>(Vga::RetraceStartTime(1)), RetraceStartNs(1), 1.0);
  EXPECT_NEAR(static_cast<double>(Vga::RetraceStartTime(1000)), RetraceStartNs(1000), 1.0);
  std::vector<std::uint64_t> frames;
  std::vector<VirtualTime> times;
  pc.vga.SetRetraceHook([&](std::uint64_t n) {
    frames.push_back(n);
    times.push_back(pc.m.Now());
  });
  pc.m.AdvanceTo(kNanosPerSecond);
  EXPECT_EQ(pc.vga.FrameCount(), 70u);  // 70.09 Hz
  ASSERT_EQ(frames.size(), 70u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i], i + 1);
    EXPECT_EQ(times[i], Vga::RetraceStartTime(i + 1));
  }
  // Polled once a microsecond over a whole frame, bit 3 is set for two lines (63.6 us).
  int set = 0;
  const VirtualTime end = pc.m.Now() + 14'268'124;
  while (pc.m.Now() < end) set += (pc.m.In8(0x3DA) >> 3) & 1;
  EXPECT_GE(set, 63);
  EXPECT_LE(set, 64);
}

TEST(VgaTest, WaitRetraceReturnsAtTheEndOfTheRetraceItStartsInOrBefore) {
  struct Case {
    const char* what;
    double start_ns;
    int frame;  // whose retrace end it returns at
  };
  const Case cases[] = {
      {"at power-on", 0.0, 1},
      {"just before a retrace", RetraceStartNs(3) - 500, 3},
      {"at the first dot of a retrace", RetraceStartNs(3) + 1, 3},
      {"in the middle of a retrace", RetraceStartNs(3) + 30'000, 3},
      {"just after a retrace", RetraceEndNs(3) + 100, 4},
  };
  for (const Case& c : cases) {
    VgaPc pc;
    pc.m.AdvanceTo(static_cast<VirtualTime>(std::ceil(c.start_ns)));
    WaitRetrace(pc.m);
    const double now = static_cast<double>(pc.m.Now());
    EXPECT_GE(now, RetraceEndNs(c.frame)) << c.what;
    EXPECT_LE(now, RetraceEndNs(c.frame) + kPortAccessCost + 1) << c.what;
  }
}

TEST(VgaTest, InputStatusBitZeroMarksTheNonDisplayedPartOfEachLineAndFrame) {
  VgaPc pc;
  const double dot = 1e9 / 25.175e6;
  auto status_at = [&](double ns) {
    pc.m.AdvanceTo(static_cast<VirtualTime>(std::ceil(ns)) - kPortAccessCost);
    return pc.m.In8(0x3DA) & 0x09;
  };
  EXPECT_EQ(status_at(10 * 800 * dot + 100 * dot), 0x00);  // line 10, dot 100
  EXPECT_EQ(status_at(10 * 800 * dot + 700 * dot), 0x01);  // line 10, horizontal blank
  EXPECT_EQ(status_at(405 * 800 * dot + 100 * dot), 0x01);
  EXPECT_EQ(status_at(412 * 800 * dot + 100 * dot), 0x09);
}

TEST(VgaTest, AttributeControllerFlipFlopAndPaletteLock) {
  VgaPc pc;
  pc.m.In8(0x3DA);         // flip-flop to index
  pc.m.Out8(0x3C0, 0x03);  // palette register 3 with the screen off
  pc.m.Out8(0x3C0, 0x3A);
  EXPECT_EQ(pc.vga.Attribute(3), 0x3A);
  pc.m.Out8(0x3C0, 0x23);  // screen back on: palette registers locked
  pc.m.Out8(0x3C0, 0x11);
  EXPECT_EQ(pc.vga.Attribute(3), 0x3A);
  pc.m.Out8(0x3C0, 0x34);  // an index; then 3DAh resets the flip-flop
  pc.m.In8(0x3DA);
  pc.m.Out8(0x3C0, 0x32);  // taken as an index, not as data for 14h
  pc.m.Out8(0x3C0, 0x05);
  EXPECT_EQ(pc.vga.Attribute(0x14), 0x00);
  EXPECT_EQ(pc.vga.Attribute(0x12), 0x05);
}

TEST(VgaTest, CrtcProtectionCoversRegistersZeroToSevenOnly) {
  VgaPc pc;
  pc.m.Out16(0x3D4, 0x1200);  // protected
  pc.m.Out16(0x3D4, 0x0007);  // protected apart from bit 4
  pc.m.Out16(0x3D4, 0x0009);
  EXPECT_EQ(pc.vga.Crtc(0x00), 0x5F);
  EXPECT_EQ(pc.vga.Crtc(0x07), 0x0F);
  EXPECT_EQ(pc.vga.Crtc(0x09), 0x00);
  pc.m.Out8(0x3D4, 0x09);
  EXPECT_EQ(pc.m.In8(0x3D5), 0x00);
}

}  // namespace
}  // namespace platform
