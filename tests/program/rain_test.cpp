// The falling dots: where they start, how they fall, and that they never harm other pixels.
#include "display/rain.h"

#include <gtest/gtest.h>

#include "display/vga_access.h"
#include "stage.h"

namespace krol_test {
namespace {

constexpr int kTop = 26800;

void Step() {
  pc::Regs r;
  pc::Int(0x99, r);
}

std::uint8_t Plane0(ProgramHarness& h, int offset) {
  return h.pc().vga().Plane(0)[offset];
}

// The first dot with room for three more lines on the screen, or -1.
int DotWithRoomBelow() {
  for (int i = 0; i < display::kRainDotCount; ++i) {
    if (display::RainDot(i) + 240 < 32000) return i;
  }
  return -1;
}

TEST(Rain, HookSavesAndRestoresTheVector) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    const platform::FarPtr original = h.machine().GetVector(0x99);
    StageScreen();
    EXPECT_EQ(h.machine().HandlerName(h.machine().GetVector(0x99)), "RainStep");
    for (int i = 0; i < display::kRainDotCount; ++i) {
      EXPECT_GE(display::RainDot(i), kTop);
      EXPECT_LT(display::RainDot(i), 32000);
    }
    display::StopRain();
    EXPECT_EQ(h.machine().GetVector(0x99), original);
  }),
            0);
}

TEST(Rain, DotsFallOneLinePerStepAndRestartAtLine335BelowColumn79) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    for (int step = 0; step < 70; ++step) {
      std::array<std::uint16_t, display::kRainDotCount> before;
      for (int i = 0; i < display::kRainDotCount; ++i) before[i] = display::RainDot(i);
      Step();
      for (int i = 0; i < display::kRainDotCount; ++i) {
        const int p = display::RainDot(i);
        if (before[i] + 80 < 32000) {
          ASSERT_EQ(p, before[i] + 80);
        } else {
          ASSERT_GE(p, kTop);
          ASSERT_LE(p, kTop + 78);
        }
      }
      // Every dot byte on screen belongs to a dot (a dot falling onto another one's new place
      // takes it away again).
      for (int offset = kTop; offset < 32000; ++offset) {
        if (Plane0(h, offset) != 0x30) continue;
        bool owned = false;
        for (int i = 0; i < display::kRainDotCount; ++i) owned |= display::RainDot(i) == offset;
        ASSERT_TRUE(owned) << offset;
      }
    }
    // Every dot has restarted by now: none is in column 79.
    for (int i = 0; i < display::kRainDotCount; ++i) EXPECT_NE(display::RainDot(i) % 80, 79);
  }),
            0);
}

TEST(Rain, DotsNeverOverwriteOrEraseOtherPixels) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    display::SetMapMask(1);
    Bytes text(32000 - kTop);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::uint8_t v = static_cast<std::uint8_t>((i * 7919) >> 3);
      text[i] = (i % 3 == 0 && v != 0x30) ? v : 0;
      pc::Poke8(pc::Offset(display::kScreen, static_cast<std::uint16_t>(kTop + i)), text[i]);
    }
    // Dots placed before the text was drawn are not on screen; they are skipped where text lies.
    for (int step = 0; step < 200; ++step) {
      Step();
      for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t now = Plane0(h, kTop + static_cast<int>(i));
        if (text[i] != 0) {
          ASSERT_EQ(now, text[i]) << "step " << step << " offset " << kTop + i;
        } else {
          ASSERT_TRUE(now == 0 || now == 0x30);
        }
      }
    }
    // The other planes are never written.
    for (int plane = 1; plane < 4; ++plane) {
      for (int offset = kTop; offset < 32000; ++offset) {
        ASSERT_EQ(h.pc().vga().Plane(plane)[offset], 0);
      }
    }
  }),
            0);
}

TEST(Rain, ADotBlockedByTextReappearsBelowIt) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    const int dot = DotWithRoomBelow();
    ASSERT_GE(dot, 0);
    const int p = display::RainDot(dot);
    display::SetMapMask(1);
    pc::Poke8(pc::Offset(display::kScreen, static_cast<std::uint16_t>(p + 80)), 0x81);
    Step();
    EXPECT_EQ(display::RainDot(dot), p + 80);
    EXPECT_EQ(Plane0(h, p + 80), 0x81);
    Step();
    EXPECT_EQ(display::RainDot(dot), p + 160);
    EXPECT_EQ(Plane0(h, p + 80), 0x81);
    EXPECT_EQ(Plane0(h, p + 160), 0x30);
  }),
            0);
}

// Only plane 0 stops a dot: over text in other planes it is drawn (showing as colour 13 over
// colour 12), and a plane-0 byte that happens to be 30h is taken for a dot and erased.
TEST(Rain, OnlyPlaneZeroStopsADotAndA30hTextByteIsErased) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    const int dot = DotWithRoomBelow();
    ASSERT_GE(dot, 0);
    const int p = display::RainDot(dot);
    const auto at = [](int offset) {
      return pc::Offset(display::kScreen, static_cast<std::uint16_t>(offset));
    };
    display::SetMapMask(0x0C);
    pc::Poke8(at(p + 80), 0xFF);
    display::SetMapMask(1);
    pc::Poke8(at(p + 160), 0x30);
    Step();
    EXPECT_EQ(Plane0(h, p + 80), 0x30);
    EXPECT_EQ(h.pc().vga().PixelColour(((p + 80) % 80) * 8 + 2, (p + 80) / 80), 13);
    Step();
    EXPECT_EQ(Plane0(h, p + 80), 0);
    EXPECT_EQ(h.pc().vga().Plane(2)[p + 80], 0xFF);
    EXPECT_EQ(h.pc().vga().Plane(3)[p + 80], 0xFF);
    EXPECT_EQ(Plane0(h, p + 160), 0x30);
    Step();
    EXPECT_EQ(Plane0(h, p + 160), 0);
    EXPECT_EQ(Plane0(h, p + 240), 0x30);
  }),
            0);
}

}  // namespace
}  // namespace krol_test
