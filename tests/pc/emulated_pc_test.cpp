/*
 * Checks the machine that EmulatedPc assembles from a MachineConfig: right after construction the
 * listed interrupt vectors lead to handlers, and the sound card answers on its ports just when and
 * where the configuration puts it.
 */
#include "platform/pc/emulated_pc.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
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
  // 0x342 is card_port 0x240 plus 0x102; the same offset from 0x220 gives 0x322, where a read
  // finds 0xFF.
  EXPECT_EQ(a.machine().In8(0x342), 0x05);
  EXPECT_EQ(a.machine().In8(0x322), 0xFF);

  MachineConfig without;
  without.card_installed = false;
  EmulatedPc b(without);
  EXPECT_EQ(b.gus(), nullptr);
  b.machine().Out8(0x322, 0x05);
  EXPECT_EQ(b.machine().In8(0x322), 0xFF);
}

}  // namespace
}  // namespace platform
