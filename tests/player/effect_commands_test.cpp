// The effect commands tick by tick on songs built in memory: slides, tone portamento, vibrato,
// shared parameter memory (also from the volume column), loops, cuts, delays, retrigger,
// tremor, sample offset, global volume and the choices for parameters no effect defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "player/engine/channel_state.h"
#include "player/engine/effects.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

using player_test::Cell;
using player_test::Effect;
using player_test::Row;
using Position = std::pair<int, int>;  // order, beatRow

struct Tick {
  int volume = 0;
  std::uint32_t period = 0;
  std::uint16_t vibFrequency = 0;
  int voiceAction = 0;
  std::uint16_t sampleOffset = 0;
};

class EffectCommandTest : public player_test::MemorySongFixture {
 protected:
  void SetUp() override {
    MemorySongFixture::SetUp();
    song.stereo = 1;
  }

  // Plays pattern 0 (cells by row, channel 0 unless given) and returns channel `k`'s state
  // after each tick, from the row tick of row 0 on: six entries a row at speed 6.
  std::vector<Tick> Play(const std::map<int, Row>& rows, int rowCount, int k = 0) {
    store_ = pc::FarPtr{0, 0x6000};
    Pattern(0, 64, rows);
    Start({0});
    for (int t = 0; t < 5; ++t) RunTick();  // the first row comes at the sixth tick
    std::vector<Tick> out;
    for (int t = 0; t < 6 * rowCount; ++t) {
      RunTick();
      const ChannelState& c = channels[k];
      out.push_back({c.volume, c.period, c.vibFrequency, c.voiceAction, c.sampleOffset});
      VoiceUpdatePass();
    }
    return out;
  }

  static std::vector<int> Volumes(const std::vector<Tick>& ticks) {
    std::vector<int> v;
    for (const Tick& t : ticks) v.push_back(t.volume);
    return v;
  }
  static std::vector<std::uint32_t> Periods(const std::vector<Tick>& ticks) {
    std::vector<std::uint32_t> v;
    for (const Tick& t : ticks) v.push_back(t.period);
    return v;
  }
  static std::vector<int> Restarts(const std::vector<Tick>& ticks) {
    std::vector<int> v;
    for (const Tick& t : ticks) v.push_back(t.voiceAction);
    return v;
  }
};

constexpr std::uint8_t kC4 = 0x40;  // period 1712 for the fixture's 8363 Hz sample

TEST_F(EffectCommandTest, PortamentoAmountsAtSpeedSix) {
  struct Case {
    const char* name;
    std::uint8_t effect, param;
    std::vector<std::uint32_t> periods;  // after the row tick and each later tick
  };
  for (const Case& c : {
           // Five later ticks of 4 x 2: 40 periods over the row.
           Case{"01h 02h", 0x01, 0x02, {1712, 1704, 1696, 1688, 1680, 1672}},
           Case{"02h 02h", 0x02, 0x02, {1712, 1720, 1728, 1736, 1744, 1752}},
           Case{"11h 02h acts once", 0x11, 0x02, {1704, 1704, 1704, 1704, 1704, 1704}},
           Case{"12h 02h", 0x12, 0x02, {1720, 1720, 1720, 1720, 1720, 1720}},
           Case{"21h 02h in single periods", 0x21, 0x02, {1710, 1710, 1710, 1710, 1710, 1710}},
           Case{"22h 03h", 0x22, 0x03, {1715, 1715, 1715, 1715, 1715, 1715}},
       }) {
    EXPECT_EQ(Periods(Play({{0, {{0, Cell(kC4, 0, c.effect, c.param)}}}}, 1)), c.periods) << c.name;
  }
}

TEST_F(EffectCommandTest, TonePortamentoStopsExactlyOnItsTargetInBothPitchForms) {
  // C-4, then tone portamento to D-4 (or A#-3) at 4 x 5 per tick, kept by 03h 00.
  for (const bool linear : {false, true}) {
    for (const std::uint8_t target : {std::uint8_t{0x42}, std::uint8_t{0x3A}}) {
      song.linearFrequencies = linear ? 1 : 0;
      Play({{0, {{0, Cell(kC4, 0)}}},
            {1, {{0, Cell(target, kNoInstrument, 0x03, 0x05)}}},
            {2, {{0, Effect(0x03, 0x00)}}},
            {3, {{0, Effect(0x03, 0x00)}}}},
           4);
      const ChannelState& ch = channels[0];
      const std::uint8_t s = target & 0x0F, o = target >> 4;
      if (linear) {
        EXPECT_EQ((ch.playOctave * 12 + ch.playSemitone) * 64 + ch.fineStep, (o * 12 + s) * 64)
            << int{target};
      } else {
        EXPECT_EQ(ch.period, NotePeriod(s, o, 0, 4096)) << int{target};
      }
      EXPECT_EQ(ch.voiceAction, 0) << "the target note does not retrigger";
    }
  }
  song.linearFrequencies = 0;
}

TEST_F(EffectCommandTest, VibratoDepthShiftsFiveAndSevenAndLeavesThePeriod) {
  // Speed 4 (vibSpeed 16): the first later tick reads the sine at 16, 98.
  struct Case {
    std::uint8_t effect, param;
    int delta;
  };
  for (const Case& c : {Case{0x04, 0x4F, (98 * 15) >> 5}, Case{0x24, 0x4F, (98 * 15) >> 7},
                        Case{0x04, 0x44, (98 * 4) >> 5}}) {
    const std::vector<Tick> ticks = Play({{0, {{0, Cell(kC4, 0, c.effect, c.param)}}}}, 1);
    EXPECT_EQ(ticks[1].vibFrequency, FrequencyValue(kFrequencyConstants[4], 1712 + c.delta))
        << int{c.effect} << " " << int{c.param};
    EXPECT_EQ(ticks[5].period, 1712u);
  }
}

TEST_F(EffectCommandTest, ParameterMemoryIsSharedByAllEffects) {
  // 01h 08h, then 0Ah 00h slides the volume down by 8 on every later tick.
  const std::vector<Tick> ticks =
      Play({{0, {{0, Cell(kC4, 0, 0x01, 0x08)}}}, {1, {{0, Effect(0x0A, 0x00)}}}}, 2);
  EXPECT_EQ(Volumes(ticks), (std::vector<int>{40, 40, 40, 40, 40, 40, 40, 32, 24, 16, 8, 0}));
  EXPECT_EQ(channels[0].param, 0x08) << "written back";

  // Retrigger uses the memory without writing it back: 19h 00h after 0Ah 02h restarts every
  // second tick.
  const std::vector<Tick> retrig =
      Play({{0, {{0, Cell(kC4, 0, 0x0A, 0x02)}}}, {1, {{0, Effect(0x19, 0x00)}}}}, 2);
  const std::vector<int> restarts = Restarts(retrig);
  EXPECT_EQ(std::vector<int>(restarts.begin() + 6, restarts.end()),
            (std::vector<int>{0, 0, 2, 0, 2, 0}));
  EXPECT_EQ(channels[0].param, 0x00);
}

TEST_F(EffectCommandTest, AVolumeColumnMemoryCommandWritesBackOnlyIntoAnEmptyEffect) {
  struct Case {
    const char* name;
    PatternCell cell;  // row 1, with volume column 50h (slide down by 0)
    std::uint8_t param;
    int volumeAtRowEnd;
  };
  for (const Case& c : {
           // The later ticks slide by the column's own 0; the remembered 08h goes into param.
           Case{"no effect", Effect(kNoEffect, 0), 0x08, 40},
           // A loop start keeps its 0, a set volume 0 stays a set volume 0.
           Case{"loop start", Effect(0x16, 0x00), 0x00, 40},
           Case{"set volume 0", Effect(0x0C, 0x00), 0x00, 0},
           Case{"portamento of its own", Effect(0x01, 0x03), 0x03, 40},
       }) {
    PatternCell cell = c.cell;
    cell.volume = 0x50;
    const std::vector<Tick> ticks =
        Play({{0, {{0, Cell(kC4, 0, 0x02, 0x08)}}}, {1, {{0, cell}}}}, 2);
    EXPECT_EQ(channels[0].param, c.param) << c.name;
    EXPECT_EQ(ticks.back().volume, c.volumeAtRowEnd) << c.name;
  }
  EXPECT_EQ(channels[0].period, 1712u + 5 * 32 - 5 * 12) << "01h 03h slid at its own speed";
}

TEST_F(EffectCommandTest, RememberedSlideParametersAboveSixtyFourKeepTheVolumeInRange) {
  // 08h C8h leaves C8h in memory: fine slides by 200 and plain slides by x = 12.
  const std::vector<Tick> ticks = Play({{0, {{0, Cell(kC4, 0, 0x08, 0xC8)}}},
                                        {1, {{0, Effect(0x1A, 0x00)}}},
                                        {2, {{0, Effect(0x1B, 0x00)}}},
                                        {3, {{0, Effect(0x0A, 0x00)}}}},
                                       4);
  EXPECT_EQ(ticks[6].volume, 64);
  EXPECT_EQ(ticks[12].volume, 0);
  const std::vector<int> volumes = Volumes(ticks);
  EXPECT_EQ(std::vector<int>(volumes.begin() + 18, volumes.end()),
            (std::vector<int>{0, 12, 24, 36, 48, 60}));
  const std::vector<Tick> more = Play({{0, {{0, Cell(kC4, 0, 0x08, 0xC8)}}},
                                       {1, {{0, Effect(0x1A, 0x00)}}},
                                       {2, {{0, Effect(0x0A, 0x00)}}}},
                                      3);
  EXPECT_EQ(more.back().volume, 64);
}

TEST_F(EffectCommandTest, PatternLoopsPlayTheirSectionOneTimeMoreThanTheCount) {
  struct Case {
    const char* name;
    std::map<int, Row> rows;
    std::vector<int> beats;
  };
  for (const Case& c : {
           Case{"16h 02h after a start at row 1",
                {{1, {{0, Effect(0x16, 0x00)}}}, {3, {{0, Effect(0x16, 0x02)}}}},
                {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4}},
           Case{"without a start marker back to row 0",
                {{2, {{1, Effect(0x16, 0x01)}}}},
                {0, 1, 2, 0, 1, 2, 3}},
           Case{"song-wide: start on one channel, count on another",
                {{1, {{2, Effect(0x16, 0x80)}}}, {2, {{0, Effect(0x16, 0x83)}}}},
                {0, 1, 2, 1, 2, 1, 2, 1, 2, 3}},
       }) {
    store_ = pc::FarPtr{0, 0x6000};
    Pattern(0, 64, c.rows);
    Start({0});
    playback.speed = playback.tickCountdown = 1;
    std::vector<int> beats;
    for (const Position& p : PlayRows(static_cast<int>(c.beats.size()))) beats.push_back(p.second);
    EXPECT_EQ(beats, c.beats) << c.name;
  }
  EXPECT_EQ(playback.globalLoopCount, 0);
}

TEST_F(EffectCommandTest, NoteCutNoteDelayAndRetriggerTiming) {
  struct Case {
    const char* name;
    PatternCell cell;  // row 0
    std::vector<int> volumes, restarts;
  };
  const std::vector<int> steady(6, 40);
  for (const Case& c : {
           Case{"1Ch 03h cuts at the fourth tick",
                Cell(kC4, 0, 0x1C, 0x03),
                {40, 40, 40, 0, 0, 0},
                {2, 0, 0, 0, 0, 0}},
           Case{"1Ch 00h does nothing", Cell(kC4, 0, 0x1C, 0x00), steady, {2, 0, 0, 0, 0, 0}},
           Case{"1Dh 83h triggers at tick 3", Cell(kC4, 0, 0x1D, 0x83), steady, {0, 0, 0, 2, 0, 0}},
           Case{"1Dh 80h on the first later tick",
                Cell(kC4, 0, 0x1D, 0x80),
                steady,
                {0, 2, 0, 0, 0, 0}},
           Case{"1Dh 81h also", Cell(kC4, 0, 0x1D, 0x81), steady, {0, 2, 0, 0, 0, 0}},
           Case{"1Dh 86h (speed) never", Cell(kC4, 0, 0x1D, 0x86), steady, {0, 0, 0, 0, 0, 0}},
           Case{"19h 00h restarts on every later tick",
                Cell(kC4, 0, 0x19, 0x00),
                steady,
                {2, 2, 2, 2, 2, 2}},
           Case{"19h 03h every third tick", Cell(kC4, 0, 0x19, 0x03), steady, {2, 0, 0, 2, 0, 0}},
       }) {
    const std::vector<Tick> ticks = Play({{0, {{0, c.cell}}}}, 1);
    EXPECT_EQ(Volumes(ticks), c.volumes) << c.name;
    EXPECT_EQ(Restarts(ticks), c.restarts) << c.name;
  }
  // The delayed note's waveforms start half-way; the undelayed note's at 0.
  Play({{0, {{0, Cell(kC4, 0, 0x1D, 0x82)}}}}, 1);
  EXPECT_EQ(channels[0].vibPos, 0x80);
  EXPECT_EQ(channels[0].tremPos, 0x80);
  EXPECT_EQ(channels[0].rowNote, kNoNote);
}

TEST_F(EffectCommandTest, RetriggerCountsAcrossRowsAndChangesTheVolumeByX) {
  // 19h 03h on two rows: the count goes on, so row 1 restarts on its row tick.
  const std::vector<Tick> ticks =
      Play({{0, {{0, Cell(kC4, 0, 0x19, 0x03)}}}, {1, {{0, Effect(0x19, 0x03)}}}}, 2);
  EXPECT_EQ(Restarts(ticks), (std::vector<int>{2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0}));

  const int expected[16] = {40, 39, 38, 36, 32, 24, 26, 20, 40, 41, 42, 44, 48, 56, 60, 64};
  for (int x = 0; x < 16; ++x) {
    const std::uint8_t p = static_cast<std::uint8_t>(x * 16 + 1);
    const std::vector<Tick> one = Play({{0, {{0, Cell(kC4, 0, 0x19, p)}}}}, 1);
    EXPECT_EQ(one[1].volume, expected[x]) << "x = " << x;
    EXPECT_EQ(channels[0].baseVolume, one[5].volume) << "x = " << x;
  }
}

TEST_F(EffectCommandTest, TremorAlternatesItsPhasesAcrossRows) {
  // 20h 23h: two ticks sounding, three silent; the next row's 20h 00h keeps the phase.
  const std::vector<Tick> ticks =
      Play({{0, {{0, Cell(kC4, 0, 0x20, 0x23)}}}, {1, {{0, Effect(0x20, 0x00)}}}}, 2);
  EXPECT_EQ(Volumes(ticks), (std::vector<int>{40, 40, 40, 0, 0, 0, 0, 40, 40, 0, 0, 0}));
}

TEST_F(EffectCommandTest, SampleOffsetAtOrPastTheEnd) {
  sample_.end = sample_.length = 1000;
  WriteSampleRecord(SampleRecordAt(0, 0), sample_);
  struct Case {
    const char* name;
    std::uint8_t param, stopsVoice;
    std::uint16_t offset;
    int action;
  };
  for (const Case& c : {
           Case{"inside", 0x03, 0, 0x300, 2},
           Case{"past the end: from the start", 0x04, 0, 0, 2},
           Case{"past the end, XM: silent", 0x04, 1, 0, 1},
       }) {
    song.offsetStopsVoice = c.stopsVoice;
    const std::vector<Tick> ticks = Play({{0, {{0, Cell(kC4, 0, 0x09, c.param)}}}}, 1);
    EXPECT_EQ(ticks[0].sampleOffset, c.offset) << c.name;
    EXPECT_EQ(ticks[0].voiceAction, c.action) << c.name;
  }
  song.offsetStopsVoice = 0;
  // Without a note it does nothing.
  const std::vector<Tick> none =
      Play({{0, {{0, Cell(kC4, 0)}}}, {1, {{0, Effect(0x09, 0x02)}}}}, 2);
  EXPECT_EQ(none[6].sampleOffset, 0);
}

TEST_F(EffectCommandTest, SongWideSettings) {
  struct Case {
    const char* name;
    PatternCell cell;
    std::uint16_t globalVolume;
    std::uint8_t vibratoWave, tremoloWave;
  };
  for (const Case& c : {
           Case{"23h 50h sets 64", Effect(0x23, 0x50), 64, kWaveSine, kWaveSine},
           Case{"23h 20h", Effect(0x23, 0x20), 32, kWaveSine, kWaveSine},
           Case{"25h 30h slides up, limited", Effect(0x25, 0x30), 64, kWaveSine, kWaveSine},
           Case{"25h 05h slides down by 25", Effect(0x25, 0x05), 39, kWaveSine, kWaveSine},
           Case{"14h 02h square", Effect(0x14, 0x02), 64, kWaveSquare, kWaveSine},
           // Parameters 4..15 take the table of their low two bits.
           Case{"14h 05h falling ramp", Effect(0x14, 0x05), 64, kWaveRampDown, kWaveSine},
           Case{"17h 0Fh random", Effect(0x17, 0x0F), 64, kWaveSine, kWaveRandom},
       }) {
    Play({{0, {{1, c.cell}}}}, 1);
    EXPECT_EQ(playback.globalVolume, c.globalVolume) << c.name;
    EXPECT_EQ(playback.vibratoWave, c.vibratoWave) << c.name;
    EXPECT_EQ(playback.tremoloWave, c.tremoloWave) << c.name;
  }
}

TEST_F(EffectCommandTest, APatternDelayWithABreakGoesToTheRowThePatternBeganAt) {
  for (const bool delayed : {false, true}) {
    store_ = pc::FarPtr{0, 0x6000};
    Row row1 = {{1, Effect(0x0D, 5)}};
    if (delayed) row1[0] = Effect(0x1E, 0x01);
    Pattern(0, 64, {{1, row1}});
    Pattern(1, 64, {});
    Start({0, 1});
    const std::vector<Position> expected =
        delayed ? std::vector<Position>{{0, 0}, {0, 1}, {0, 1}, {1, 0}}
                : std::vector<Position>{{0, 0}, {0, 1}, {1, 5}};
    EXPECT_EQ(PlayRows(static_cast<int>(expected.size())), expected) << delayed;
  }
}

TEST_F(EffectCommandTest, VolumeColumnCommandsOnTheRowTickAndTheLaterTicks) {
  struct Case {
    const char* name;
    std::uint8_t volumeColumn;
    std::vector<int> volumes;
    int pan;
  };
  const int start = 128;  // the start placement at separation 0
  for (const Case& c : {
           Case{"53h slides down by 3 on later ticks", 0x53, {40, 37, 34, 31, 28, 25}, start},
           Case{"62h slides up by 2", 0x62, {40, 42, 44, 46, 48, 50}, start},
           Case{"74h fine down by 4 once", 0x74, {36, 36, 36, 36, 36, 36}, start},
           Case{"85h fine up by 5 once", 0x85, {45, 45, 45, 45, 45, 45}, start},
           Case{"B8h sets pan 136", 0xB8, {40, 40, 40, 40, 40, 40}, 136},
           Case{"D3h slides right by 3 on later ticks", 0xD3, {40, 40, 40, 40, 40, 40}, 143},
           Case{"C2h slides left by 2", 0xC2, {40, 40, 40, 40, 40, 40}, 118},
       }) {
    PatternCell cell = Cell(kC4, 0);
    cell.volume = c.volumeColumn;
    EXPECT_EQ(Volumes(Play({{0, {{0, cell}}}}, 1)), c.volumes) << c.name;
    EXPECT_EQ(channels[0].pan, c.pan) << c.name;
  }
}

TEST_F(EffectCommandTest, CombinedSlidesAndFastVolumeSlides) {
  struct Case {
    const char* name;
    std::uint8_t fast;
    PatternCell cell;
    std::vector<int> volumes;  // row 2
  };
  for (const Case& c : {
           // 05h and 06h slide the volume on the later ticks beside their pitch effect.
           Case{"05h 02h", 0, Cell(0x42, kNoInstrument, 0x05, 0x02), {40, 38, 36, 34, 32, 30}},
           Case{"06h 30h", 0, Effect(0x06, 0x30), {40, 43, 46, 49, 52, 55}},
           Case{"0Ah 21h", 0, Effect(0x0A, 0x21), {40, 42, 44, 46, 48, 50}},
           // Fast slides also act on the row tick, there with the low nibble first.
           Case{"0Ah 21h fast", 1, Effect(0x0A, 0x21), {39, 41, 43, 45, 47, 49}},
           Case{"0Ah 20h fast", 1, Effect(0x0A, 0x20), {42, 44, 46, 48, 50, 52}},
       }) {
    song.fastVolumeSlides = c.fast;
    // Row 1 sets a tone-portamento speed (its target is the note already sounding) for the
    // combined form to keep.
    const std::vector<Tick> ticks =
        Play({{0, {{0, Cell(kC4, 0)}}}, {1, {{0, Effect(0x03, 0x04)}}}, {2, {{0, c.cell}}}}, 3);
    const std::vector<int> volumes = Volumes(ticks);
    EXPECT_EQ(std::vector<int>(volumes.begin() + 12, volumes.end()), c.volumes) << c.name;
  }
  song.fastVolumeSlides = 0;
  // 05h went on towards D-4 at row 1's speed (4 x 4 a tick) and stopped on it.
  const std::vector<Tick> ticks = Play({{0, {{0, Cell(kC4, 0)}}},
                                        {1, {{0, Effect(0x03, 0x04)}}},
                                        {2, {{0, Cell(0x42, kNoInstrument, 0x05, 0x02)}}},
                                        {3, {{0, Effect(0x05, 0x00)}}},
                                        {4, {{0, Effect(0x05, 0x00)}}}},
                                       5);
  EXPECT_EQ(ticks[13].period, 1712u - 16);
  EXPECT_EQ(ticks.back().period, NotePeriod(2, 4, 0, 4096));
}

TEST_F(EffectCommandTest, GlissandoSoundsTonePortamentoInSemitonesAndFinetuneTakesTheNextNote) {
  // 13h 01h, then a tone portamento from C-4 to D-4: the card hears only whole semitones
  // while the period slides underneath.
  store_ = pc::FarPtr{0, 0x6000};
  Pattern(0, 64,
          {{0, {{0, Cell(kC4, 0, 0x13, 0x01)}}},
           {1, {{0, Cell(0x42, kNoInstrument, 0x03, 0x03)}}},
           {2, {{0, Effect(0x03, 0x00)}}}});
  Start({0});
  for (int t = 0; t < 11; ++t) RunTick();
  const std::vector<std::uint16_t> semitones = {FrequencyValue(kFrequencyConstants[4], 1712),
                                                FrequencyValue(kFrequencyConstants[4], 1616),
                                                FrequencyValue(kFrequencyConstants[4], 1525)};
  bool slid = false;
  for (int t = 0; t < 12; ++t) {
    RunTick();
    const ChannelState& c = channels[0];
    EXPECT_NE(std::find(semitones.begin(), semitones.end(), c.frequency), semitones.end())
        << "tick " << t << " frequency " << c.frequency;
    slid |= c.period != 1712 && c.period != 1616 && c.period != 1525;
  }
  EXPECT_TRUE(slid);

  // 15h 08h: finetune -8 (C-speed 7894) for the next note; the note sounding keeps its pitch.
  Play({{0, {{0, Cell(kC4, 0, 0x15, 0x08)}}}, {1, {{0, Cell(kC4, 0)}}}}, 1);
  EXPECT_EQ(channels[0].pitchFactor, kPitchFactorNumerator / 7894);
  EXPECT_EQ(channels[0].period, 1712u);
}

}  // namespace
}  // namespace player
