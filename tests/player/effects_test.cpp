// The first-tick effects of the engine (arpeggio, position jump, set volume, pattern break, set
// tempo, set speed) on songs built directly in memory, driven tick by tick.
#include "player/engine/effects.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/pc.h"
#include "player/api/card.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

using player_test::Cell;
using player_test::Effect;
using player_test::RegisterWrite;
using player_test::Row;

class EffectTest : public player_test::MemorySongFixture {
 protected:
  void SetUp() override {
    MemorySongFixture::SetUp();
    song.stereo = 1;
  }

  void SetSampleRelativeNote(std::uint8_t relativeNote) {
    sample_.relativeNote = relativeNote;
    WriteSampleRecord(SampleRecordAt(0, 0), sample_);
  }

  // The frequency register value voice 0 holds after each of `ticks` ticks.
  std::vector<std::uint16_t> FrequenciesOverTicks(int ticks) {
    std::vector<std::uint16_t> out;
    std::uint16_t held = 0;
    for (int t = 0; t < ticks; ++t) {
      RunTick();
      tap_.log.clear();
      VoiceUpdatePass();
      for (const RegisterWrite& w : CardRegisterWrites()) {
        if (w.voice == 0 && w.reg == 0x01) held = w.value;
      }
      out.push_back(held);
    }
    return out;
  }
};

std::uint16_t FrequencyOf(std::uint8_t semitone, std::uint8_t octave) {
  return FrequencyValue(kFrequencyConstants[4], NotePeriod(semitone, octave, 0, 4096));
}

TEST_F(EffectTest, ArpeggioSoundsTheBaseNoteThenYThenXSemitonesUp) {
  struct Case {
    const char* name;
    std::uint8_t note, param, relativeNote;
    std::pair<std::uint8_t, std::uint8_t> y, x;  // (semitone, octave) of the two extra notes
  };
  for (const Case& c : {
           Case{"C-4 37h", 0x40, 0x37, 0x00, {7, 4}, {3, 4}},
           Case{"B-4 37h carries into octave 5", 0x4B, 0x37, 0x00, {6, 5}, {2, 5}},
           // B of octave 9 (B-7 two octaves up): a step past octave 9 becomes B of octave 10.
           Case{"B-9 01h", 0x7B, 0x01, 0x20, {11, 10}, {11, 9}},
       }) {
    SetSampleRelativeNote(c.relativeNote);
    store_ = FarPtr{0, 0x6000};
    Pattern(0, 64, {{0, {{0, Cell(c.note, 0, 0x00, c.param)}}}});
    Start({0});
    PlayRows(1);
    const ChannelState& ch = channels[0];
    ASSERT_EQ(ch.arpActive, 1) << c.name;
    EXPECT_EQ(ch.arpNotes[1].semitone, c.y.first) << c.name;
    EXPECT_EQ(ch.arpNotes[1].octave, c.y.second) << c.name;
    EXPECT_EQ(ch.arpNotes[2].semitone, c.x.first) << c.name;
    EXPECT_EQ(ch.arpNotes[2].octave, c.x.second) << c.name;
    EXPECT_EQ(ch.arpFrequency[0], ch.frequency) << c.name;
    EXPECT_EQ(ch.arpFrequency[1], FrequencyOf(c.y.first, c.y.second)) << c.name;
    EXPECT_EQ(ch.arpFrequency[2], FrequencyOf(c.x.first, c.x.second)) << c.name;
  }
}

TEST_F(EffectTest, ArpeggioTicksCycleAndAZeroParameterPlaysTheLastOneAgain) {
  // Row 0: C-4 with arpeggio 37h; row 1: no note, arpeggio 00h; row 2: nothing.
  Pattern(0, 64, {{0, {{0, Cell(0x40, 0, 0x00, 0x37)}}}, {1, {{0, Effect(0x00, 0x00)}}}});
  Start({0});
  PlayRows(1);  // the first row comes at the sixth tick
  tap_.log.clear();
  VoiceUpdatePass();
  const std::uint16_t base = FrequencyOf(0, 4), y = FrequencyOf(7, 4), x = FrequencyOf(3, 4);
  // The rest of row 0, then row 1 with the same three notes, then row 2 back on the base note.
  const std::vector<std::uint16_t> expected = {y,    x, base, y,    x,     // row 0, ticks 1..5
                                               base, y, x,    base, y, x,  // row 1
                                               base};                      // row 2
  EXPECT_EQ(FrequenciesOverTicks(12), expected);
}

TEST_F(EffectTest, SetVolumeAndSetTempo) {
  struct Case {
    const char* name;
    PatternCell cell;
    std::uint16_t volume;
    std::uint32_t tickStep;
  };
  const std::uint32_t standard = 0x0A3D70A3;  // tempo 125 at 1250 interrupts a second
  for (const Case& c : {
           Case{"0Ch 20h", Cell(0x40, 0, 0x0C, 0x20), 32, standard},
           Case{"0Ch 50h is limited to 64", Cell(0x40, 0, 0x0C, 0x50), 64, standard},
           Case{"0Ch 00h", Cell(0x40, 0, 0x0C, 0x00), 0, standard},
           Case{"0Eh 20h is ignored", Cell(0x40, 0, 0x0E, 0x20), 40, standard},
           // Tempo 33: (64 x 33) div 159 = 13 ticks a second.
           Case{"0Eh 21h", Cell(0x40, 0, 0x0E, 0x21), 40,
                static_cast<std::uint32_t>((13ull << 32) / 1250)},
       }) {
    store_ = FarPtr{0, 0x6000};
    Pattern(0, 64, {{0, {{0, c.cell}}}});
    Start({0});
    PlayRows(1);
    EXPECT_EQ(channels[0].volume, c.volume) << c.name;
    EXPECT_EQ(channels[0].baseVolume, c.volume) << c.name;
    EXPECT_EQ(playback.tickStep, c.tickStep) << c.name;
  }
}

TEST_F(EffectTest, JumpsAndBreaksInALongPattern) {
  struct Case {
    const char* name;
    int row;  // in order 0's pattern of 128 rows
    Row cells;
    std::pair<int, int> next;
  };
  for (const Case& c : {
           // The jump ends the pattern after its own row, not at row 64 or 128.
           Case{"jump at row 100", 100, {{1, Effect(0x0B, 2)}}, {2, 0}},
           Case{"jump at row 10", 10, {{1, Effect(0x0B, 2)}}, {2, 0}},
           Case{"jump and break to 5", 10, {{1, Effect(0x0B, 2)}, {2, Effect(0x0D, 5)}}, {2, 5}},
           Case{"break to 70 stops at row 63", 10, {{1, Effect(0x0D, 70)}}, {1, 63}},
           Case{"jump to the song's length", 10, {{1, Effect(0x0B, 9)}}, {1, 0}},
       }) {
    store_ = FarPtr{0, 0x6000};
    Pattern(0, 128, {{c.row, c.cells}});
    Pattern(1, 64, {});
    Pattern(2, 64, {});
    song.restartPosition = 1;
    Start({0, 1, 2});
    playback.speed = playback.tickCountdown = 1;  // a row at every tick
    const auto seen = PlayRows(c.row + 2);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.row + 2)) << c.name;
    for (int r = 0; r <= c.row; ++r) {
      ASSERT_EQ(seen[r], (std::pair<int, int>{0, r})) << c.name << " row " << r;
    }
    EXPECT_EQ(seen[c.row + 1], c.next) << c.name;
    EXPECT_EQ(PlayerBeat(), c.next.second) << c.name;
  }
}

TEST_F(EffectTest, SetSpeedChangesTheRowLength) {
  // Speed 3 from row 0: the next row comes three ticks later, not six.
  Pattern(0, 64, {{0, {{3, Effect(0x0F, 3)}}}});
  Start({0});
  int ticks = 0;
  std::vector<int> rowTicks;
  for (; ticks < 20 && rowTicks.size() < 3; ++ticks) {
    const std::uint32_t before = RowTickCount();
    RunTick();
    if (RowTickCount() != before) rowTicks.push_back(ticks + 1);
  }
  EXPECT_EQ(rowTicks, (std::vector<int>{6, 9, 12}));
  EXPECT_EQ(playback.speed, 3);
}

TEST_F(EffectTest, EntriesOfChannelsPastTheSongAreSkipped) {
  // Rows 0 and 1 store entries for channel 5 with every optional byte; the song uses 4.
  PatternCell full = Cell(0x52, 3, 0x0A, 0x21);
  full.volume = 0x30;
  std::map<int, Row> cells;
  cells[0] = {{0, Cell(0x40, 0, 0x7F, 0)}, {5, full}};
  cells[1] = {{5, full}, {6, Effect(0x01, 0x02)}};
  cells[2] = {{1, Cell(0x45, 0, 0x0C, 0x11)}, {5, full}};
  FarPtr at = store_;
  for (int r = 0; r < 3; ++r) {
    for (const auto& [channel, cell] : cells[r]) rowBuffer[channel] = cell;
    PackRow(at, 8);
  }
  song.patterns[0] = store_;
  Start({0});
  PatternCell marker = Cell(0x11, 0x22, 0x33, 0x44);
  for (int k = 4; k < kMaxChannels; ++k) rowBuffer[k] = marker;
  for (int r = 0; r < 3; ++r) {
    playback.decodeRow = static_cast<std::uint16_t>(r);
    DecodeRow();
    for (int k = 0; k < 4; ++k) {
      const auto it = cells[r].find(k);
      EXPECT_EQ(rowBuffer[k], it == cells[r].end() ? kEmptyCell : it->second)
          << "row " << r << " channel " << k;
    }
    for (int k = 4; k < kMaxChannels; ++k) EXPECT_EQ(rowBuffer[k], marker) << "row " << r;
  }
}

}  // namespace
}  // namespace player
