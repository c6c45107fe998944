// The magazine's own tunes: compiled from the scores the build turns into 1.mod and 2.mod,
// loaded the way the magazine loads them, and measured.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/engine/song_length.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/score.h"

namespace player {
namespace {

std::string ReadScore(const std::string& name) {
  std::ifstream in(std::string(KROL_SOURCE_DIR) + "/assets/music/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BundledTunesTest, EachLoadsAndPlaysForOneToFourMinutesBeforeItRepeats) {
  struct Tune {
    const char* score;
    const char* file;
    const char* title;
  };
  for (const Tune& tune :
       {Tune{"1.score", "1.mod", "Kaldt vann"}, Tune{"2.score", "2.mod", "Nattbuss"}}) {
    const modwriter::Module module = modwriter::CompileScore(ReadScore(tune.score));
    EXPECT_EQ(module.title, tune.title);
    EXPECT_EQ(module.channels, 4) << tune.score;
    // A period below the table's last (B-6) would be read back as C-7, not as written.
    for (const modwriter::Pattern& p : module.patterns) {
      for (int row = 0; row < modwriter::kRows; ++row) {
        for (int c = 0; c < p.channels(); ++c) {
          const std::uint16_t period = p.at(row, c).period;
          EXPECT_TRUE(period == 0 || period >= 56) << tune.score << " row " << row;
        }
      }
    }

    player_test::PlayerPc pc;
    pc.WriteFile(tune.file, modwriter::WriteMod(module));
    pc.Run([&] {
      SetPlayerPort(UltrasndPort());
      SetPlayerDma(UltrasndDma());
      SetPlayerIrq(UltrasndIrq());
      ASSERT_EQ(LoadModule(tune.file, 0, 1), 0) << tune.file;
      EXPECT_EQ(song.usedChannels, 4) << tune.file;
      const SongLength length = MeasureSong(InterruptRateFor(1), 600);
      EXPECT_TRUE(length.repeats) << tune.file;
      EXPECT_FALSE(length.frozen) << tune.file;
      EXPECT_GE(length.seconds, 45) << tune.file;
      EXPECT_LE(length.seconds, 240) << tune.file;
      FreeModule();
    });
  }
}

}  // namespace
}  // namespace player
