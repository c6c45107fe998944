// The program's own mouse pointer: what it saves, draws and puts back.
#include <gtest/gtest.h>

#include "display/vga_access.h"
#include "magazine/mouse_input.h"
#include "stage.h"

namespace krol_test {
namespace {

// Fills all four planes of lines 95..330 with a pattern that differs per plane.
void PaintPageArea() {
  for (int plane = 0; plane < 4; ++plane) {
    display::SetMapMask(static_cast<std::uint8_t>(1 << plane));
    for (int offset = 95 * 80; offset < 331 * 80; ++offset) {
      pc::Poke8(pc::Offset(display::kScreen, static_cast<std::uint16_t>(offset)),
                static_cast<std::uint8_t>(offset * (plane + 3) + plane * 11));
    }
  }
}

TEST(Pointer, UpdateOrsTheImageIntoAllPlanesAndHidePutsTheScreenBack) {
  for (const auto& [x, y] : {std::pair{100, 150}, std::pair{632, 315}, std::pair{3, 95}}) {
    ProgramHarness h;
    h.WriteFile("Shit.Stf", Content({"x"}, {""}));
    EXPECT_EQ(h.RunBody([&, x = x, y = y] {
      StageScreen();
      ASSERT_EQ(magazine::MousePresent, 1);
      h.MoveMouse(x, y);
      PaintPageArea();
      const ScreenShot before = TakeScreenShot(h.pc());
      magazine::MouseSave();
      EXPECT_EQ(magazine::MouseX, x);
      EXPECT_EQ(magazine::MouseY, y);
      magazine::MouseUpdate();
      const ScreenShot shown = TakeScreenShot(h.pc());

      ScreenShot expected = before;
      const int p = y * 80 + x / 8;
      for (int row = 0; row < 16; ++row) {
        const int bits = (magazine::PointerShape[row] << 8) >> (x % 8);
        for (int plane = 0; plane < 4; ++plane) {
          expected.planes[plane][p + row * 80] |= static_cast<std::uint8_t>(bits >> 8);
          expected.planes[plane][p + row * 80 + 1] |= static_cast<std::uint8_t>(bits & 0xFF);
        }
      }
      EXPECT_EQ(shown.planes, expected.planes) << x << "," << y;
      // Plane 0 is selected for reading again.
      EXPECT_EQ(h.pc().vga().Graphics(4), 0);

      magazine::MouseHide();
      EXPECT_EQ(TakeScreenShot(h.pc()).planes, before.planes) << x << "," << y;
    }),
              0);
  }
}

TEST(Pointer, HideAfterAMoveRestoresTheOldPlaceAndSavesTheNew) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    h.MoveMouse(200, 200);
    PaintPageArea();
    const ScreenShot before = TakeScreenShot(h.pc());
    magazine::MouseSave();
    magazine::MouseUpdate();
    h.MoveMouse(300, 120);
    magazine::MouseHide();
    EXPECT_EQ(TakeScreenShot(h.pc()).planes, before.planes);
    // The screen under the new place changes while the pointer is hidden; MouseSave takes it
    // in, so the next update and hide put back the changed pixels.
    display::SetMapMask(1);
    pc::Poke8(pc::Offset(display::kScreen, 125 * 80 + 37), 0x5A);
    const ScreenShot changed = TakeScreenShot(h.pc());
    magazine::MouseSave();
    magazine::MouseUpdate();
    magazine::MouseHide();
    EXPECT_EQ(TakeScreenShot(h.pc()).planes, changed.planes);
  }),
            0);
}

// The pointer routines write graphics controller registers; like every routine that writes a
// VGA register they leave interrupts enabled, whatever the caller had.
TEST(Pointer, OperationsLeaveInterruptsEnabled) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    h.MoveMouse(200, 200);
    for (void (*operation)() : {magazine::MouseSave, magazine::MouseUpdate, magazine::MouseHide}) {
      pc::Cli();
      operation();
      EXPECT_TRUE(h.machine().InterruptsEnabled());
    }
  }),
            0);
}

TEST(Pointer, WithoutAMouseNothingIsDrawnAndTheStateStaysZero) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    h.MoveMouse(200, 200);
    magazine::MousePresent = 0;  // as "/-" leaves it
    PaintPageArea();
    const ScreenShot before = TakeScreenShot(h.pc());
    magazine::MouseSave();
    magazine::MouseUpdate();
    magazine::MouseRead();
    EXPECT_EQ(TakeScreenShot(h.pc()).planes, before.planes);
    EXPECT_EQ(magazine::MouseX, 0);
    EXPECT_EQ(magazine::MouseY, 0);
    EXPECT_EQ(magazine::MouseButton, 0);
  }),
            0);
}

}  // namespace
}  // namespace krol_test
