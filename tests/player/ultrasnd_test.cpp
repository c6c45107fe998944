/*
 * Checks how the card's port, DMA channel and IRQ are read from the ULTRASND environment variable.
 * Each case starts an emulated PC with its own environment and no card, then calls the three
 * readers inside it. They return values and leave ultrasndConfig alone; storing a setting takes a
 * separate call.
 */
#include "player/api/ultrasnd.h"

#include <gtest/gtest.h>

#include "player/api/player.h"
#include "tests/player/player_pc.h"

namespace player {
namespace {

// The port is the first field, the DMA channel the second and the IRQ the fourth. Fields are
// judged one by one: a bad port gives 0 while DMA and IRQ are still read. The name must match
// exactly up to the equals sign, and the first match wins.
TEST(UltrasndTest, ReadersParseTheEnvironment) {
  struct Case {
    std::vector<std::string> environment;
    std::uint16_t port;
    std::uint8_t dma, irq;
  };
  const std::vector<Case> cases = {
      {{"ULTRASND=220,1,1,11,5"}, 0x220, 1, 11},
      {{"ULTRASND=240,5,5,7,7"}, 0x240, 5, 7},
      {{"ULTRASND=260,7,6,15,15"}, 0x260, 7, 15},  // the copy keeps 12 characters
      {{"ULTRASND=210,3,3,2,2"}, 0x210, 3, 2},
      {{"ULTRASND=250,6,6,12,10"}, 0x250, 6, 12},
      {{}, 0, 0, 0},
      {{"ULTRASND="}, 0, 0, 0},
      {{"ultrasnd=220,1,1,11,5"}, 0, 0, 0},
      {{"PATH=C:\\", "ULTRASND16=230,3,3,5,5", "ULTRASND=240,5,5,7,7"}, 0x240, 5, 7},
      {{"ULTRASND=220,1,1,11,5", "ULTRASND=240,5,5,7,7"}, 0x220, 1, 11},
      {{"ULTRASNDX=220,1,1,11,5"}, 0, 0, 0},
      {{"COMSPEC=C:\\COMMAND.COM", "PROMPT=$P$G", "ULTRASND=230,1,1,5,5"}, 0x230, 1, 5},
      // Not the standard form: what cannot be read is not given.
      {{"ULTRASND=220,1,1,7"}, 0x220, 1, 7},      // no MIDI IRQ field
      {{"ULTRASND=220,1,1"}, 0x220, 1, 0},        // no IRQ field
      {{"ULTRASND=220"}, 0x220, 0, 0},            // no comma
      {{"ULTRASND=290,1,1,11,5"}, 0, 1, 11},      // no port for 9
      {{"ULTRASND=220,x,1,1x,5"}, 0x220, 0, 0},   // not digits
      {{"ULTRASND=220,19,1,16,5"}, 0x220, 0, 0},  // past the latch tables
  };
  for (const Case& c : cases) {
    player_test::PcOptions options;
    options.environment = c.environment;
    options.card = false;
    player_test::PlayerPc pc_(options);
    // Names the case by its last variable in failure messages.
    const std::string name = c.environment.empty() ? "(none)" : c.environment.back();
    pc_.Run([&] {
      EXPECT_EQ(UltrasndPort(), c.port) << name;
      EXPECT_EQ(UltrasndDma(), c.dma) << name;
      EXPECT_EQ(UltrasndIrq(), c.irq) << name;
      // Readers store nothing.
      EXPECT_EQ(ultrasndConfig.port, 0x220);
      EXPECT_EQ(ultrasndConfig.dma, 0);
      EXPECT_EQ(ultrasndConfig.irq, 0);
    });
  }
}

TEST(UltrasndTest, LongValueIsCutToTwelveCharacters) {
  player_test::PcOptions options;
  options.environment = {"ULTRASND=260,7,6,15,15"};
  options.card = false;
  player_test::PlayerPc pc_(options);
  pc_.Run([&] {
    ReadUltrasndValue();
    // The value has 13 characters, so the cut takes the last digit of the fifth field and leaves
    // the IRQ whole.
    EXPECT_EQ(std::string(ultrasndValue.data()), "260,7,6,15,1");
  });
}

}  // namespace
}  // namespace player
