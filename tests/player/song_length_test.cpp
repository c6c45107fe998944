#include "player/engine/song_length.h"

#include <gtest/gtest.h>

#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "tests/player/player_pc.h"
#include "tests/player/player_songs.h"

namespace player {
namespace {

TEST(SongLengthTest, RunsUntilThePositionComesRoundAgain) {
  // Speed 6 at tempo 125 with 1250 interrupts a second: a row every 150 interrupts, the
  // first row at interrupt 151 (index 150).
  constexpr double kRow = 150.0 / 1250;
  constexpr double kFirst = 150.0 / 1250;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> orders;
    std::uint8_t restart;
    int jumpRow;  // order 0's pattern jumps to order 0 at this row, -1: no jump
    int stopRow;  // set speed 0 at this row, -1: none
    double seconds, loopStart;
    bool repeats, frozen;
  };
  for (const Case& c : {
           Case{"two orders", {0, 1}, 0, -1, -1, kFirst + 128 * kRow, kFirst, true, false},
           Case{"restart at 1",
                {0, 1, 1},
                1,
                -1,
                -1,
                kFirst + 192 * kRow,
                kFirst + 64 * kRow,
                true,
                false},
           Case{"jump back", {0, 1}, 0, 7, -1, kFirst + 8 * kRow, kFirst, true, false},
           Case{"stops", {0, 1}, 0, -1, 9, kFirst + 9 * kRow, 0, false, true},
       }) {
    modwriter::Module m = player_test::EveryChannelPlays(4);
    m.orders = c.orders;
    m.restart = c.restart;
    m.patterns.emplace_back(4);
    if (c.jumpRow >= 0) m.patterns[0].at(c.jumpRow, 1) = {0, 0, 0xB, 0x00};
    if (c.stopRow >= 0) m.patterns[0].at(c.stopRow, 1) = {0, 0, 0xF, 0x00};
    player_test::PlayerPc pc_;
    pc_.WriteFile("song.mod", modwriter::WriteMod(m));
    pc_.Run([&] {
      SetPlayerPort(UltrasndPort());
      ASSERT_EQ(LoadModule("song.mod", 0, 0), 0);
      const platform::VirtualTime before = pc_.machine().Now();
      const SongLength length = MeasureSong(1250, 600);
      EXPECT_NEAR(length.seconds, c.seconds, 1e-9) << c.name;
      EXPECT_NEAR(length.loopStart, c.loopStart, 1e-9) << c.name;
      EXPECT_EQ(length.repeats, c.repeats) << c.name;
      EXPECT_EQ(length.frozen, c.frozen) << c.name;
      // Nothing was written to any port (no time passed) and nothing of the state stays.
      EXPECT_EQ(pc_.machine().Now(), before) << c.name;
      EXPECT_EQ(PlayerBeat(), 0) << c.name;
      EXPECT_EQ(playback.interruptCount, 0u);
      FreeModule();
    });
  }
}

TEST(SongLengthTest, ASongThatNeverRepeatsStopsAtTheLimit) {
  // Four orders of 64 rows take about 31 seconds; the limit is 5.
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.orders = {0, 0, 0, 0};
  player_test::PlayerPc pc_;
  pc_.WriteFile("song.mod", modwriter::WriteMod(m));
  pc_.Run([&] {
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("song.mod", 0, 0), 0);
    const SongLength length = MeasureSong(1000, 5);
    EXPECT_FALSE(length.repeats);
    EXPECT_DOUBLE_EQ(length.seconds, 5.0);
    FreeModule();
  });
}

}  // namespace
}  // namespace player

namespace player {
namespace {

// The song ends where it first goes back to a played row, whatever its speed then; the exact
// repeat of the whole position still gives the passes after that.
TEST(SongLengthTest, EndsWhereItFirstGoesBackAndCountsPassesFromThere) {
  constexpr double kRow = 150.0 / 1250;  // at speed 6
  constexpr double kFirst = 150.0 / 1250;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> orders;
    int speedRow;  // order 1's pattern sets speed 3 at this row, -1: never
    std::uint16_t startOrder;
    double seconds, loopStart;
    std::vector<double> passEnds;  // with two extra passes asked for
  };
  const double slowPass = 64 * kRow + 64 * kRow / 2;
  for (const Case& c : {
           Case{"same speed",
                {0, 1},
                -1,
                0,
                kFirst + 128 * kRow,
                kFirst,
                {kFirst + 128 * kRow, kFirst + 256 * kRow, kFirst + 384 * kRow}},
           // Back at order 0 with speed 3: the row return ends the song there, the second
           // pass is all at speed 3.
           Case{"faster after the first pass",
                {0, 1},
                0,
                0,
                kFirst + slowPass,
                kFirst,
                {kFirst + slowPass, kFirst + slowPass + 64 * kRow, kFirst + slowPass + 128 * kRow}},
           Case{"from order 3",
                {0, 1, 2},
                -1,
                2,
                kFirst + 192 * kRow,
                kFirst,
                {kFirst + 192 * kRow, kFirst + 384 * kRow, kFirst + 576 * kRow}},
       }) {
    SCOPED_TRACE(c.name);
    modwriter::Module m = player_test::EveryChannelPlays(4);
    m.orders = c.orders;
    m.patterns.emplace_back(4);
    m.patterns.emplace_back(4);
    if (c.speedRow >= 0) m.patterns[1].at(c.speedRow, 1) = {0, 0, 0xF, 0x03};
    player_test::PlayerPc pc_;
    pc_.WriteFile("song.mod", modwriter::WriteMod(m));
    pc_.Run([&] {
      SetPlayerPort(UltrasndPort());
      ASSERT_EQ(LoadModule("song.mod", 0, 0), 0);
      const SongLength length = MeasureSong(1250, 600, 2, c.startOrder);
      EXPECT_TRUE(length.repeats);
      EXPECT_TRUE(length.exact);
      EXPECT_NEAR(length.seconds, c.seconds, 1e-9);
      EXPECT_NEAR(length.loopStart, c.loopStart, 1e-9);
      ASSERT_EQ(length.passEnds.size(), c.passEnds.size());
      for (std::size_t i = 0; i < c.passEnds.size(); ++i) {
        EXPECT_NEAR(length.passEnds[i], c.passEnds[i], 1e-9) << i;
      }
      FreeModule();
    });
  }
}

}  // namespace
}  // namespace player
