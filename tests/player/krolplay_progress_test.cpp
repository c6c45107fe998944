// The progress line's position follows the sound being heard, not the machine ahead of it.
#include <gtest/gtest.h>

#include "apps/krolplay/heard_position.h"

namespace {

player::PlayPosition Row(int row) {
  player::PlayPosition p;
  p.row = row;
  return p;
}

TEST(KrolplayProgressTest, ShowsThePositionOfTheSoundBeingHeard) {
  krolplay::HeardPosition heard;
  EXPECT_EQ(heard.At(0).row, 0);  // nothing recorded yet
  // Rows of 0.12 s made in 20 ms steps, 0.2 s ahead of the speakers.
  for (int step = 0; step <= 25; ++step) heard.Record(step * 0.02, Row(step * 2 / 12));
  struct Case {
    double heard;
    int row;
  };
  for (const Case& c : {Case{0.0, 0}, Case{0.119, 0}, Case{0.121, 1}, Case{0.25, 2}, Case{0.3, 2},
                        Case{0.5, 4}, Case{9.0, 4}}) {
    SCOPED_TRACE(c.heard);
    EXPECT_EQ(heard.At(c.heard).row, c.row);
  }
}

}  // namespace
