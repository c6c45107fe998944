// The falling dots: where they start, how they fall, and that they never harm other pixels.
#include "display/rain.h"

#include <gtest/gtest.h>

#include "display/glyphs.h"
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
      // Every third byte text, among them bytes of 30h, which look like a dot.
      text[i] = i % 3 == 0 ? (i % 9 == 0 ? 0x30 : v) : 0;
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
// colour 12). A plane-0 byte that happens to be 30h is text, not a dot: it stops the dot like
// any other text and stays when the dot moves on; only the dot's own pixels are erased.
TEST(Rain, OnlyPlaneZeroStopsADotAndErasesOnlyWhereItDrew) {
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
    EXPECT_EQ(Plane0(h, p + 160), 0x30);
    EXPECT_EQ(Plane0(h, p + 240), 0x30);
    Step();
    EXPECT_EQ(Plane0(h, p + 240), 0);
  }),
            0);
}

// A text byte of 30h at a dot's start place is not erased by the first step either.
TEST(Rain, TextAtAStartPlaceIsNotTakenForADot) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    display::SetMapMask(1);
    for (int i = 0; i < display::kRainDotCount; ++i) {
      pc::Poke8(pc::Offset(display::kScreen, display::RainDot(i)), 0x30);
    }
    std::array<std::uint16_t, display::kRainDotCount> start;
    for (int i = 0; i < display::kRainDotCount; ++i) start[i] = display::RainDot(i);
    Step();
    for (int i = 0; i < display::kRainDotCount; ++i) EXPECT_EQ(Plane0(h, start[i]), 0x30) << i;
  }),
            0);
}

// Text drawn over a dot takes its place, even where its glyph row happens to be 30h: the dot
// moves on without erasing it (the elite indicator changing from "(off)" to "(on) " does this).
TEST(Rain, TextDrawnOverADotIsNotErasedByIt) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    Step();
    const int dot = DotWithRoomBelow();
    ASSERT_GE(dot, 0);
    const int p = display::RainDot(dot);
    ASSERT_EQ(Plane0(h, p), 0x30);
    int code = 0, row = 0;
    for (code = 0x21; code < 0xFF; ++code) {
      for (row = 0; row < 15 && display::GlyphRow(static_cast<std::uint8_t>(code), row) != 0x30;
           ++row) {
      }
      if (row < 15) break;
    }
    ASSERT_LT(code, 0xFF) << "no glyph row of 30h in the font";
    display::DrawGlyph(static_cast<std::uint16_t>(p % 80), static_cast<std::uint16_t>(p / 80 - row),
                       static_cast<std::uint8_t>(code), 1, 80, display::kScreen);
    ASSERT_EQ(Plane0(h, p), 0x30);
    Step();
    EXPECT_EQ(Plane0(h, p), 0x30);
  }),
            0);
}

// The whole magazine for 60 seconds in the menu: the dots fall through the status line all the
// while, and every pixel of its text (the help lines and "(off)" among them, whose plane-0
// bytes include 30h) stays as drawn; the dots only ever come and go on empty bytes.
TEST(Rain, SixtySecondsOverTheStatusLineLeaveItsTextAsDrawn) {
  ProgramHarness h;
  constexpr int kFrames = 60 * 70;
  ScreenShot reference;
  std::vector<bool> known(32000 - kTop, true);
  int text_bytes = 0, dot_like_text = 0;
  h.At(0, [&] {
    reference = TakeScreenShot(h.pc());
    // Where a dot is now, the byte may be the dot: it is left out of the reference.
    for (int i = 0; i < display::kRainDotCount; ++i) known[display::RainDot(i) - kTop] = false;
    for (int offset = kTop; offset < 32000; ++offset) {
      if (!known[offset - kTop] || reference.At(0, offset) == 0) continue;
      ++text_bytes;
      dot_like_text += reference.At(0, offset) == 0x30;
    }
  });
  int checked = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    h.At(frame, [&, frame] {
      const ScreenShot now = TakeScreenShot(h.pc());
      for (int offset = kTop; offset < 32000; ++offset) {
        for (int plane = 1; plane < 4; ++plane) {
          ASSERT_EQ(now.At(plane, offset), reference.At(plane, offset)) << frame;
        }
        if (!known[offset - kTop]) continue;
        const std::uint8_t was = reference.At(0, offset);
        const std::uint8_t is = now.At(0, offset);
        if (was != 0) {
          ASSERT_EQ(is, was) << "frame " << frame << ", line " << offset / 80 << ", column "
                             << offset % 80;
        } else {
          ASSERT_TRUE(is == 0 || is == 0x30) << frame << " " << offset;
        }
      }
      ++checked;
    });
  }
  h.EscAt(kFrames + 1);
  ASSERT_EQ(h.Run(), 0);
  EXPECT_EQ(checked, kFrames);
  EXPECT_GT(text_bytes, 300);
  // The text bytes that the dots once took for themselves and erased.
  EXPECT_GE(dot_like_text, 40) << dot_like_text << " of " << text_bytes;
}

}  // namespace
}  // namespace krol_test
