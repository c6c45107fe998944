// The screen primitives on their own: which lines and planes the page copy and clear reach,
// the retrace wait, the 400-line mode, and interrupts around the register writes.
#include <gtest/gtest.h>

#include "display/page_buffer.h"
#include "display/palette.h"
#include "display/rain.h"
#include "display/vga_access.h"
#include "stage.h"

namespace krol_test {
namespace {

constexpr int kLine = 80;

// A byte per offset and plane that is never 0 or 30h, so the falling dots leave it alone.
std::uint8_t Pattern(int plane, int offset) {
  const auto v = static_cast<std::uint8_t>(offset * 7 + plane * 13 + offset / 251);
  return v == 0 || v == 0x30 ? 0x55 : v;
}

void PaintScreen() {
  for (int plane = 0; plane < 4; ++plane) {
    display::SetMapMask(static_cast<std::uint8_t>(1 << plane));
    for (int offset = 0; offset < 32000; ++offset) {
      pc::Poke8(pc::Offset(display::kScreen, static_cast<std::uint16_t>(offset)),
                Pattern(plane, offset));
    }
  }
}

TEST(PageArea, ShowPageAndClearPageReachOnlyTheirLinesOfPlaneZero) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    PaintScreen();
    const ScreenShot painted = TakeScreenShot(h.pc());
    display::FillBytes(display::BackBuffer, 0xA5, display::kBackBufferBytes);

    // Lines 95..309 are copied; a row-11 heading's lines 310..318 stay off the screen.
    display::ShowPage();
    ScreenShot expected = painted;
    for (int offset = 95 * kLine; offset < 310 * kLine; ++offset) {
      expected.planes[0][offset] = 0xA5;
    }
    EXPECT_EQ(TakeScreenShot(h.pc()).planes, expected.planes);

    // The clear takes the text and the bar (lines 95..334 of plane 0) but leaves the picture
    // in planes 1 and 2 and the dots' lines below.
    display::ClearPage(display::kScreen);
    for (int offset = 95 * kLine; offset < 335 * kLine; ++offset) expected.planes[0][offset] = 0;
    EXPECT_EQ(TakeScreenShot(h.pc()).planes, expected.planes);

    display::ClearPage(display::BackBuffer);
    const std::uint8_t* buffer = h.machine().Ram() + display::BackBuffer.Linear();
    for (int offset = 0; offset < display::kBackBufferBytes; ++offset) {
      const bool cleared = offset >= 95 * kLine && offset < 335 * kLine;
      ASSERT_EQ(buffer[offset], cleared ? 0 : 0xA5) << offset;
    }
  }),
            0);
}

TEST(PlanarScreen, ShowsFourHundredLinesOfTheirOwnBytes) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    EXPECT_EQ(h.pc().vga().Crtc(9), 0x00);
    display::SetMapMask(1);
    pc::Poke8(pc::Offset(display::kScreen, 31920), 0x80);  // first byte of line 399
    EXPECT_EQ(h.pc().vga().PixelColour(0, 399), 1);
    EXPECT_EQ(h.pc().vga().PixelColour(0, 398), 0);
    EXPECT_EQ(h.pc().vga().PixelColour(0, 199), 0);
  }),
            0);
}

TEST(Retrace, WaitEndsTheRetraceItStartsInAndWaitFrameStepsTheDotsOnce) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    platform::Vga& vga = h.pc().vga();
    const std::uint64_t n = vga.FrameCount() + 1;
    h.machine().AdvanceTo(platform::Vga::RetraceStartTime(n) + 30'000);
    ASSERT_TRUE(vga.InRetrace());
    display::WaitRetrace();
    EXPECT_FALSE(vga.InRetrace());
    EXPECT_EQ(vga.FrameCount(), n);

    display::WaitRetrace();
    EXPECT_FALSE(vga.InRetrace());
    EXPECT_EQ(vga.FrameCount(), n + 1);

    std::array<std::uint16_t, display::kRainDotCount> before{};
    for (int i = 0; i < display::kRainDotCount; ++i) before[i] = display::RainDot(i);
    display::WaitFrame();
    EXPECT_EQ(vga.FrameCount(), n + 2);
    for (int i = 0; i < display::kRainDotCount; ++i) {
      if (before[i] + kLine < 32000) {
        EXPECT_EQ(display::RainDot(i), before[i] + kLine) << i;
      }
    }
  }),
            0);
}

// Index and data go out with interrupts off; every such routine turns them on again, also
// where its caller had turned them off.
TEST(VgaRegisters, WritesTakeEffectAndLeaveInterruptsEnabled) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    platform::Vga& vga = h.pc().vga();
    const std::vector<std::pair<const char*, std::function<void()>>> routines = {
        {"SetMapMask", [] { display::SetMapMask(0x06); }},
        {"SetReadMap", [] { display::SetReadMap(0); }},
        {"SetGraphicsMode", [] { display::SetGraphicsMode(0); }},
        {"SetDacColour", [] { display::SetDacColour(0x15, 1, 2, 3); }},
        {"GetDacColour",
         [] {
           EXPECT_EQ(display::GetDacColour(0x15), (display::DacColour{1, 2, 3}));
         }},
    };
    for (const auto& [name, routine] : routines) {
      pc::Cli();
      routine();
      EXPECT_TRUE(h.machine().InterruptsEnabled()) << name;
    }
    EXPECT_EQ(vga.Sequencer(2), 0x06);
    EXPECT_EQ(vga.Dac(0x15), (platform::DacColour{1, 2, 3}));
  }),
            0);
}

}  // namespace
}  // namespace krol_test
