// Row flow of the sequencer on songs built in memory: repeated rows of a pattern delay against
// pending loops, breaks to rows the target pattern lacks, and patterns without stored rows.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "player/engine/channel_state.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

using player_test::Cell;
using Position = std::pair<int, int>;  // order, beatRow

class RowFlowTest : public player_test::MemorySongFixture {
 protected:
  void SetUp() override {
    MemorySongFixture::SetUp();
    channelCount_ = 2;
    song.initialSpeed = 2;
  }
};

TEST_F(RowFlowTest, ARepeatedRowReRunsItsEffectsButNotItsNoteAndLoopsWaitForTheDelay) {
  Pattern(0, 64, {{2, {{0, Cell(0x40, 0, 0x0C, 30)}}}, {3, {{0, Cell(0x45, 0, 0x7F, 0)}}}});
  Start({0});
  ASSERT_EQ(PlayRows(3).back(), (Position{0, 2}));
  // A delay of two more plays of row 2 starts, and channel 1 has a loop back to row 0 pending.
  playback.rowDelayActive = 1;
  playback.rowDelayCount = 3;
  playback.rowDelayRow = 2;
  channels[1].loopPending = 1;
  channels[1].loopRow = 0;
  ChannelState& c = channels[0];
  c.voiceAction = 0;
  c.volume = c.baseVolume = 10;

  EXPECT_EQ(PlayRows(1).back(), (Position{0, 2}));
  EXPECT_EQ(c.voiceAction, 0);  // no trigger
  EXPECT_EQ(c.volume, 30);      // the set-volume of the row ran again
  EXPECT_EQ(c.rowNote, 0x40);
  EXPECT_EQ(PlayRows(1).back(), (Position{0, 2}));
  // The row tick that ends the delay plays the next row and does not look at loops; the one
  // after takes the loop.
  EXPECT_EQ(PlayRows(1).back(), (Position{0, 3}));
  EXPECT_EQ(c.voiceAction, kVoiceRestart);
  EXPECT_EQ(c.rowNote, 0x45);
  EXPECT_EQ(playback.rowDelayActive, 0);
  EXPECT_EQ(channels[1].loopPending, 1);
  EXPECT_EQ(PlayRows(1).back(), (Position{0, 0}));
  EXPECT_EQ(channels[1].loopPending, 0);
}

TEST_F(RowFlowTest, ADelayEndingOnTheLastRowGoesOnInTheNextPattern) {
  Pattern(0, 16, {});
  Pattern(1, 16, {});
  Start({0, 1});
  PlayRows(16);
  ASSERT_EQ(playback.beatRow, 15);
  playback.rowDelayActive = 1;
  playback.rowDelayCount = 2;
  playback.rowDelayRow = 15;
  EXPECT_EQ(PlayRows(2), (std::vector<Position>{{0, 15}, {1, 0}}));
}

TEST_F(RowFlowTest, ABreakInADelayedRowGoesToTheRowAtWhichThePatternBegan) {
  // Order 0 breaks to row 5 of order 1, which breaks to row 20 at its row 7.
  const PatternCell toFive = Cell(kNoNote, kNoInstrument, 0x0D, 5);
  const PatternCell toTwenty = Cell(kNoNote, kNoInstrument, 0x0D, 20);
  for (const bool delayed : {false, true}) {
    store_ = FarPtr{0, 0x6000};
    Pattern(0, 64, {{1, {{1, toFive}}}});
    Pattern(1, 64, {{7, {{1, toTwenty}}}});
    Pattern(2, 64, {});
    Start({0, 1, 2});
    ASSERT_EQ(PlayRows(5).back(), (Position{1, 7})) << delayed;
    ASSERT_EQ(playback.prevBreakRow, 5) << delayed;
    if (delayed) {
      playback.rowDelayActive = 1;
      playback.rowDelayCount = 2;
      playback.rowDelayRow = 7;
      EXPECT_EQ(PlayRows(2), (std::vector<Position>{{1, 7}, {2, 5}}));
    } else {
      EXPECT_EQ(PlayRows(1).back(), (Position{2, 20}));
    }
  }
}

TEST_F(RowFlowTest, ABreakPastTheTargetPatternsEndPlaysItsFirstRow) {
  Pattern(0, 64, {{1, {{1, Cell(kNoNote, kNoInstrument, 0x0D, 40)}}}});
  Pattern(1, 16, {{0, {{0, Cell(0x40, 0, 0x7F, 0)}}}, {15, {{0, Cell(0x45, 0, 0x7F, 0)}}}});
  Start({0, 1});
  EXPECT_EQ(PlayRows(3), (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_EQ(channels[0].rowNote, 0x40);
  EXPECT_EQ(playback.prevBreakRow, 40);
  EXPECT_EQ(PlayRows(1).back(), (Position{1, 1}));
}

TEST_F(RowFlowTest, APatternWithoutStoredRowsPlaysEmptyRowsForItsLength) {
  Pattern(0, 4, {{3, {{0, Cell(0x40, 0, 0x7F, 0)}}}});
  song.patternRows[1] = 2;  // three rows, none stored
  Start({0, 1, 0});
  ASSERT_EQ(PlayRows(4).back(), (Position{0, 3}));
  ASSERT_EQ(channels[0].rowNote, 0x40);
  EXPECT_EQ(PlayRows(1).back(), (Position{1, 0}));
  for (const PatternCell& cell : {rowBuffer[0], rowBuffer[1]}) EXPECT_EQ(cell, kEmptyCell);
  EXPECT_EQ(channels[0].rowNote, kNoNote);
  EXPECT_EQ(PlayRows(3), (std::vector<Position>{{1, 1}, {1, 2}, {2, 0}}));
}

}  // namespace
}  // namespace player
