/*
 * Checks the player's pitch, volume and waveform tables, and the arithmetic built on them, against
 * fixed numbers. The first group of tests reads constant tables and calls NotePeriod and
 * FrequencyValue directly. The EngineArithmeticTest group loads no module: each test fills in the
 * song, playback and channel fields that the engine function takes its input from, calls it, and
 * reads the outcome from its return value, the channel or the working volume table. Those fields
 * must therefore be set before the call, and again for each case where the call writes its result
 * over them.
 */
#include "player/engine/tables.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/channel_update.h"
#include "player/engine/sequencer.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

// The table holds 64 fine steps per semitone, so semitone s starts at index s * 64. Entry 768 (s =
// 12) must exist and be half of entry 0: 1712 / 2 = 856, one octave up.
TEST(PitchTablesTest, PeriodTableHitsTheClassicSemitonePeriods) {
  const std::uint16_t semitones[13] = {1712, 1616, 1525, 1440, 1359, 1283, 1211,
                                       1143, 1078, 1018, 961,  907,  856};
  for (int s = 0; s <= 12; ++s) EXPECT_EQ(kPeriodTable[s * 64], semitones[s]) << "semitone " << s;
}

// The semitone table turns a period of the reference octave into a semitone. A period between two
// notes goes to the higher one (1711 gives 1), but the band edges do not all sit on the period
// table's values: 1356 still gives 4 although semitone 4 has period 1359, and 960 still gives 10
// although semitone 10 has 961.
TEST(PitchTablesTest, SemitoneBandsAndCSpeeds) {
  struct Case {
    int x;
    int semitone;
  };
  for (const Case c : {Case{1813, 0},
                       {1712, 0},
                       {1711, 1},
                       {1616, 1},
                       {1615, 2},
                       {1440, 3},
                       {1439, 4},
                       {1356, 4},
                       {1355, 5},
                       {1016, 9},
                       {960, 10},
                       {959, 11},
                       {0, 11}}) {
    EXPECT_EQ(kSemitoneTable[c.x], c.semitone) << "x " << c.x;
  }
  // Indexed by finetune + 128, so entry 128 is the untuned C-speed and entries 0 and 255 are the
  // ends of the finetune range.
  EXPECT_EQ(kCSpeedTable[0], 7894);
  EXPECT_EQ(kCSpeedTable[128], 8363);
  EXPECT_EQ(kCSpeedTable[255], 8856);
}

// The arguments are semitone, octave, fine step and pitch factor; 4096 is the factor of an 8363 Hz
// sample and leaves the period as it is. Each octave halves the period: 1712 in octave 4, 856 in
// octave 5, 1712 * 8 = 13696 in octave 1.
TEST(PitchTablesTest, NotePeriodAndFrequencyValue) {
  EXPECT_EQ(NotePeriod(0, 4, 0, 4096), 1712u);
  EXPECT_EQ(NotePeriod(0, 5, 0, 4096), 856u);
  EXPECT_EQ(NotePeriod(0, 1, 0, 4096), 13696u);
  // C-4 at 8363 Hz: frequency value 194 with 4 channels (14 voices), 443 with 32.
  EXPECT_EQ(FrequencyValue(kFrequencyConstants[4], 1712), 194);
  // The constants are indexed by channel count. The same period needs a larger value with more
  // channels, because the card's output rate drops as voices are added.
  EXPECT_EQ(FrequencyValue(kFrequencyConstants[32], 1712), 443);
  // Periods too small for 16 bits, and 0, give the register's top value.
  EXPECT_EQ(FrequencyValue(kFrequencyConstants[32], 5), 0xFFFF);
  EXPECT_EQ(FrequencyValue(kFrequencyConstants[4], 0), 0xFFFF);
  // A pitch factor of a very low C-speed does not overflow the product.
  EXPECT_EQ(NotePeriod(0, 0, 0, PitchFactorOf(1)), (std::uint64_t{34254848} * 1712) >> 8);
}

// The volume table has 257 entries, since index 256 stands for full volume, and it must not fall
// anywhere or a louder note would sound softer. Waveforms have 256 entries with an amplitude of
// 256.
TEST(PitchTablesTest, VolumeTableAndWaveforms) {
  EXPECT_EQ(kBaseVolumeTable[0], 0x4000);
  EXPECT_EQ(kBaseVolumeTable[1], 0x7000);
  EXPECT_EQ(kBaseVolumeTable[128], 0xE7E0);
  EXPECT_EQ(kBaseVolumeTable[256], 0xF7F0);
  for (int i = 1; i <= 256; ++i) EXPECT_GE(kBaseVolumeTable[i], kBaseVolumeTable[i - 1]);
  const auto& sine = kWaveforms[kWaveSine];
  EXPECT_EQ(sine[0], 0);
  EXPECT_EQ(sine[1], 6);
  // Sine entries are rounded, not cut: 256 * sin(2 * pi * 2 / 256) = 12.56 gives 13.
  EXPECT_EQ(sine[2], 13);
  EXPECT_EQ(sine[3], 19);
  EXPECT_EQ(sine[64], 256);
  EXPECT_EQ(sine[192], -256);
  EXPECT_EQ(kWaveforms[kWaveRampDown][255], -254);
  EXPECT_EQ(kWaveforms[kWaveSquare][128], -256);
  EXPECT_EQ(kWaveforms[kWaveRampUp][0], -256);
  const std::int16_t opening[8] = {-256, -240, 184, -153, -117, 87, -93, -174};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kWaveforms[kWaveRandom][i], opening[i]);
  for (std::int16_t v : kWaveforms[kWaveRandom]) {
    EXPECT_GE(v, -256);
    EXPECT_LE(v, 255);
  }
}

class EngineArithmeticTest : public player_test::BareMachineFixture {};

// The step is the part of a tick that passes per interrupt, as a 32-bit fraction: ticks per second
// * 2^32 / interrupt rate, cut to an integer. Tempo 125 means 50 ticks a second, and 50 / 1250 =
// 0.04 gives 0x0A3D70A3. Tempo 2 gives a step of 0 by both rules.
TEST_F(EngineArithmeticTest, TickStepByTempoRuleAndInterruptRate) {
  struct Case {
    std::uint8_t s3m;
    std::uint16_t rate;
    std::uint8_t tempo;
    std::uint32_t step;
  };
  for (const Case c : {Case{0, 1250, 125, 0x0A3D70A3},
                       {0, 1000, 125, 0x0CCCCCCC},
                       {1, 1250, 125, 0x0A3D70A3},
                       {1, 1000, 125, 0x0CCCCCCC},
                       // tempo 247: 98 ticks a second by the S3M rule, 99 by the other
                       {1, 1000, 247, static_cast<std::uint32_t>((98ull << 32) / 1000)},
                       {0, 1000, 247, static_cast<std::uint32_t>((99ull << 32) / 1000)},
                       // tempo 127: 50 and 51
                       {1, 1250, 127, static_cast<std::uint32_t>((50ull << 32) / 1250)},
                       {0, 1250, 127, static_cast<std::uint32_t>((51ull << 32) / 1250)},
                       {0, 1250, 2, 0},
                       {1, 1000, 2, 0}}) {
    song.s3mTempoMode = c.s3m;
    playback.interruptRate = c.rate;
    EXPECT_EQ(ComputeTickStep(c.tempo), c.step)
        << "s3m " << int{c.s3m} << " rate " << c.rate << " tempo " << int{c.tempo};
  }
}

TEST_F(EngineArithmeticTest, NotesFromPeriodTakesTheHigherNoteAndStaysInRange) {
  ChannelState& c = channels[0];
  c.pitchFactor = 4096;
  c.period = 1700;
  NotesFromPeriod(0);
  EXPECT_EQ(c.playOctave, 4);
  EXPECT_EQ(c.playSemitone, 1);
  EXPECT_EQ(c.noteOctave, 4);
  EXPECT_EQ(c.noteSemitone, 1);
  // A period at the slide limit for a 22 050 Hz sample lies eleven halvings down: octave 0,
  // not below.
  c.pitchFactor = PitchFactorOf(22050);
  // Brought to the neutral factor 4096, this period is about 27392 * 4096 / 1553 = 72,200, some 42
  // times 1712, which is more than five octaves below octave 4.
  c.period = 27392;
  NotesFromPeriod(0);
  EXPECT_EQ(c.playOctave, 0);
  EXPECT_LT(c.playSemitone, 12);
  // The relative note is taken off the sounding note: C-5 with a relative note of +1 octave
  // and +2 semitones is written A#-3.
  c.pitchFactor = 4096;
  // Counted in semitones, C-5 is 5 * 12 = 60 and the relative note 12 + 2 = 14; 60 - 14 = 46 = 3 *
  // 12 + 10.
  c.period = 856;
  c.relSemitone = 2;
  c.relOctave = 1;
  NotesFromPeriod(0);
  EXPECT_EQ(c.playOctave, 5);
  EXPECT_EQ(c.playSemitone, 0);
  EXPECT_EQ(c.noteSemitone, 10);
  EXPECT_EQ(c.noteOctave, 3);
}

// In linear mode a pitch is one number, octave * 768 + semitone * 64 + fine step, and a positive
// delta lowers it. From octave 4, 3072 - 32 = 3040 = 3 * 768 + 11 * 64 + 32. A sum outside 0 to
// 7679 stops at the nearest end, so 7676 + 100 becomes 9, 11, 63.
TEST_F(EngineArithmeticTest, LinearPitchIsLimitedToTheNoteRange) {
  song.usedChannels = 1;
  song.linearFrequencies = 1;
  playback.frequencyConstant = kFrequencyConstants[4];
  ChannelState& c = channels[0];
  c.pitchFactor = 4096;
  struct Case {
    std::uint8_t octave, semitone, fine;
    std::int32_t delta;
    std::uint8_t wantOctave, wantSemitone, wantFine;
  };
  for (const Case k : {Case{9, 11, 60, -100, 9, 11, 63},
                       {0, 0, 5, 100, 0, 0, 0},
                       {4, 0, 0, -64, 4, 1, 0},
                       {4, 0, 0, 32, 3, 11, 32}}) {
    c.playOctave = k.octave;
    c.playSemitone = k.semitone;
    c.fineStep = k.fine;
    c.periodDelta = k.delta;
    UpdateChannel(0);
    EXPECT_EQ(c.playOctave, k.wantOctave) << k.delta;
    EXPECT_EQ(c.playSemitone, k.wantSemitone) << k.delta;
    EXPECT_EQ(c.fineStep, k.wantFine) << k.delta;
    EXPECT_EQ(c.period, NotePeriod(k.wantSemitone, k.wantOctave, k.wantFine, 4096));
  }
}

// With the master volume at 64 the index equals volume * global / 16: 64 * 64 / 16 = 256 and 32 *
// 64 / 16 = 128. Volume 100 would give 400, past the last table entry, so it stops at 256.
TEST_F(EngineArithmeticTest, FinalVolumeIndex) {
  song.usedChannels = 1;
  song.stereo = 0;
  playback.masterVolume = 64;
  struct Case {
    std::uint16_t volume, global, out;
  };
  for (const Case v : {Case{64, 64, 256},
                       {32, 64, 128},
                       {64, 32, 128},
                       {0, 64, 0},
                       // sample volumes above 64 are limited at the table's end
                       {100, 64, 256}}) {
    channels[0].volume = v.volume;
    playback.globalVolume = v.global;
    UpdateChannel(0);
    EXPECT_EQ(channels[0].outVolume, v.out) << v.volume << " at " << v.global;
  }
}

// The factor scales an entry's distance above 0x4000 in 64ths. For 16 the last entry is 0x4000 +
// (0xF7F0 - 0x4000) / 4 = 0x6DFC, while entry 0 has no distance and stays put.
TEST_F(EngineArithmeticTest, LoudnessFactorsScaleTheWorkingTable) {
  BuildVolumeTable(64);
  EXPECT_EQ(volumeTable, kBaseVolumeTable);
  BuildVolumeTable(16);
  EXPECT_EQ(volumeTable[0], 0x4000);
  EXPECT_EQ(volumeTable[256], 0x6DFC);
  // Reaching the limit here also shows that each build starts from the base table: scaling the
  // table left by factor 16 would end lower, at 0xF738.
  BuildVolumeTable(255);
  EXPECT_EQ(volumeTable[256], 0xFFF0);  // limited at the card's loudest level, not wrapped
  EXPECT_EQ(volumeTable[0], 0x4000);
}

}  // namespace
}  // namespace player
