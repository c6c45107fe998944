/*
 * Exercises the mouse driver as a program sees it, through interrupt 33h, while MoveTo and
 * SetButtons play the host. Each test puts a Mouse on its own Machine, passes a function number in
 * AX through Call and judges the registers that come back. Function 3 returns position and
 * buttons, so it is the usual check after a change.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace platform {
namespace {

// BX goes in as 1234h so that a register the driver leaves alone shows: without a driver, reset
// returns that same value.
Regs Call(Machine& m, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = 0x1234;
  r.cx = cx;
  r.dx = dx;
  m.Int(0x33, r);
  return r;
}

TEST(MouseTest, ResetReportsTheDriverOrLeavesAxZero) {
  for (bool installed : {true, false}) {
    Machine m;
    Mouse mouse(m, installed);
    const Regs r = Call(m, 0x0000);
    EXPECT_EQ(r.ax, installed ? 0xFFFF : 0x0000) << installed;
    EXPECT_EQ(r.bx, installed ? 2 : 0x1234) << installed;
  }
}

TEST(MouseTest, PositionStaysInsideTheRangesTheProgramSets) {
  Machine m;
  Mouse mouse(m, true);
  Call(m, 0x0000);
  Call(m, 0x0007, 0, 632);
  Call(m, 0x0008, 315, 95);  // given the wrong way round: taken as 95..315
  struct Case {
    int host_x, host_y, x, y;
  };
  // Both ends of a range belong to it: 632,315 stays as it is, while 633,94 becomes 632,95.
  const Case cases[] = {
      {100, 200, 100, 200}, {-5, 10, 0, 95}, {639, 399, 632, 315},
      {632, 315, 632, 315}, {0, 95, 0, 95},  {633, 94, 632, 95},
  };
  for (const Case& c : cases) {
    mouse.MoveTo(c.host_x, c.host_y);
    const Regs r = Call(m, 0x0003);
    EXPECT_EQ(r.cx, c.x) << c.host_x << "," << c.host_y;
    EXPECT_EQ(r.dx, c.y) << c.host_x << "," << c.host_y;
  }
  // Narrowing a range pulls the pointer in.
  mouse.MoveTo(600, 300);
  Call(m, 0x0007, 10, 500);
  EXPECT_EQ(Call(m, 0x0003).cx, 500);
}

TEST(MouseTest, SetPositionClampsAndTellsTheHost) {
  Machine m;
  Mouse mouse(m, true);
  std::vector<std::pair<int, int>> warps;
  mouse.SetPositionHook([&](int x, int y) { warps.emplace_back(x, y); });
  Call(m, 0x0000);
  Call(m, 0x0007, 0, 632);
  Call(m, 0x0008, 95, 315);
  Call(m, 0x0004, 316, 200);
  Call(m, 0x0004, 0xFFF0, 400);  // -16, 400
  // The hook gets the clamped position, 0,315 for -16,400, and neither the reset nor the range
  // calls reach it.
  EXPECT_EQ(warps, (std::vector<std::pair<int, int>>{{316, 200}, {0, 315}}));
  const Regs r = Call(m, 0x0003);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 315);
}

TEST(MouseTest, ButtonBitsAreLeftAndRight) {
  Machine m;
  Mouse mouse(m, true);
  Call(m, 0x0000);
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0, 0}, {Mouse::kButtonLeft, 1}, {Mouse::kButtonRight, 2}, {3, 3}, {0x07, 3}};
  for (auto [host, bx] : cases) {
    mouse.SetButtons(host);
    EXPECT_EQ(Call(m, 0x0003).bx, bx) << host;
  }
}

TEST(MouseTest, ResetCentresThePointerOnTheDriversScreen) {
  Machine m;
  Mouse mouse(m, true);
  mouse.MoveTo(10, 10);
  Call(m, 0x0000);
  const Regs r = Call(m, 0x0003);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 100);
}

}  // namespace
}  // namespace platform
