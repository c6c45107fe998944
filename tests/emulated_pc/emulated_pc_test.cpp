#include "platform/emulated_pc/emulated_pc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/gus/gus.h"

namespace platform {
namespace {

TEST(EmulatedPcTest, BootLeavesEveryServiceTheProgramCallsBehindAHandler) {
  EmulatedPc pc(MachineConfig{});
  for (std::uint8_t vector : {0x08, 0x10, 0x16, 0x1C, 0x21, 0x33}) {
    EXPECT_TRUE(pc.machine().HasHandlerAt(pc.machine().GetVector(vector)))
        << "vector " << int{vector};
  }
  EXPECT_EQ(pc.bios().TickCount(), MachineConfig{}.start_ticks);
}

TEST(EmulatedPcTest, CardIsPresentOnlyWhenTheSettingsAskForIt) {
  MachineConfig with_card;
  with_card.card_port = 0x240;
  EmulatedPc a(with_card);
  ASSERT_NE(a.gus(), nullptr);
  // Voice select is a read/write latch on the card; nothing answers at the default port.
  a.machine().Out8(0x342, 0x05);
  EXPECT_EQ(a.machine().In8(0x342), 0x05);
  EXPECT_EQ(a.machine().In8(0x322), 0xFF);

  MachineConfig without;
  without.card_installed = false;
  EmulatedPc b(without);
  EXPECT_EQ(b.gus(), nullptr);
  b.machine().Out8(0x322, 0x05);
  EXPECT_EQ(b.machine().In8(0x322), 0xFF);
}

// DOS's console output reaches the text screen through the BIOS teletype (tabs to every
// eighth column), and the log keeps the same bytes.
TEST(EmulatedPcTest, ConsoleOutputAppearsOnTheTextScreen) {
  EmulatedPc pc(MachineConfig{});
  const std::string text = "ab\tc\r\n\x91\x9B\x86$";
  pc.machine().WriteBlock(0x90000, text.data(), text.size());
  Regs r;
  r.ax = 0x0900;
  r.ds = 0x9000;
  r.dx = 0;
  pc.machine().Int(0x21, r);
  auto cell = [&](int row, int column) {
    return pc.machine().Read8(0xB8000 + (row * 80 + column) * 2);
  };
  EXPECT_EQ(cell(0, 0), 'a');
  EXPECT_EQ(cell(0, 1), 'b');
  for (int column = 2; column < 8; ++column) EXPECT_EQ(cell(0, column), ' ') << column;
  EXPECT_EQ(cell(0, 8), 'c');
  EXPECT_EQ(cell(1, 0), 0x91);
  EXPECT_EQ(cell(1, 2), 0x86);
  EXPECT_EQ(pc.machine().Read16(Bios::kCursorPositions), 0x0103);
  EXPECT_EQ(pc.dos().ConsoleOutput(), text.substr(0, text.size() - 1));
}

}  // namespace
}  // namespace platform
