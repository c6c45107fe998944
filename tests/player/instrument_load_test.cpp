// Loading instruments into channels at the row tick: keymaps of multi-sample instruments, notes
// without an instrument, missing instruments and samples, relative notes, 16-bit addresses and
// the period limits of a triggered note.
#include <gtest/gtest.h>

#include <map>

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

// Instrument 0: multi-sample with two samples, notes below C-4 on sample 0, from C-4 on sample
// 1, B-7 and up on sample 2 (which it lacks). Instrument 1: a plain one-sample instrument.
class InstrumentLoadTest : public player_test::MemorySongFixture {
 protected:
  void SetUp() override {
    MemorySongFixture::SetUp();
    channelCount_ = 1;
    song.instrumentCount = 2;

    const FarPtr multi{0, 0x5000};
    song.instruments[0] = multi;
    pc::Poke8(pc::Offset(multi, instrument_record::kMultiSample), 1);
    pc::Poke8(pc::Offset(multi, instrument_record::kSampleCount), 2);
    const FarPtr ext = InstrumentExtensionAt(0);
    for (int note = 0; note < 96; ++note) {
      const std::uint8_t sample = note >= 95 ? 2 : (note >= 48 ? 1 : 0);
      const FarPtr at = pc::Offset(ext, static_cast<std::uint16_t>(note / 2));
      const std::uint8_t old = pc::Peek8(at);
      pc::Poke8(at, (note & 1) ? static_cast<std::uint8_t>((old & 0x0F) | (sample << 4))
                               : static_cast<std::uint8_t>((old & 0xF0) | sample));
    }
    namespace x = instrument_extension;
    pc::Poke8(pc::Offset(ext, x::kVolEnvFlags), 0x01);
    pc::Poke8(pc::Offset(ext, x::kVolEnvPoints), 1);  // one point: the step keeps its value
    pc::Poke8(pc::Offset(ext, x::kVolEnvY), 48);
    pc::Poke8(pc::Offset(ext, x::kPanEnvY), 20);
    pc::Poke8(pc::Offset(ext, x::kAutoVibType), 2);
    pc::Poke16(pc::Offset(ext, x::kFadeout), 0x0123);

    SampleRecord low;
    low.cardAddress = 0x1000;
    low.end = 200;
    low.loopStart = 50;
    low.volume = 20;
    low.pitchFactor = 4096;
    low.loopMode = 1;
    low.pan = 40;
    WriteSampleRecord(SampleRecordAt(0, 0), low);
    SampleRecord high;
    high.cardAddress = 0x40000;  // bank 1
    high.end = 0x800;
    high.loopStart = 0x200;
    high.volume = 50;
    high.pitchFactor = 4096;
    high.loopMode = 2;
    high.sampleKind = kSample16Bit;
    high.pan = 220;
    high.relativeNote = 0xFB;  // one semitone down
    WriteSampleRecord(SampleRecordAt(0, 1), high);

    song.instruments[1] = FarPtr{0, 0x5200};
    pc::Poke8(pc::Offset(song.instruments[1], instrument_record::kSampleCount), 1);
    plain_.cardAddress = 0x3000;
    plain_.end = 100;
    plain_.volume = 40;
    plain_.pitchFactor = 4096;
    plain_.pan = 128;
    WriteSampleRecord(SampleRecordAt(1, 0), plain_);
  }
  // Stores pattern 0 from `rows` (row -> channel 0's cell) and starts the song on it.
  void Start(const std::map<int, PatternCell>& rows) {
    std::map<int, player_test::Row> cells;
    for (const auto& [row, cell] : rows) cells[row] = {{0, cell}};
    Pattern(0, 64, cells);
    MemorySongFixture::Start({0});
  }

  SampleRecord plain_;
};

TEST_F(InstrumentLoadTest, AMultiSampleInstrumentTakesTheKeymapsSampleAndItsSettings) {
  Start({{0, Cell(0x40, 0)}});
  PlayRows(1);
  const ChannelState& c = channels[0];
  EXPECT_EQ(c.sample, 1);
  EXPECT_EQ(c.multiSample, 1);
  EXPECT_EQ(c.volume, 50);
  EXPECT_EQ(c.sampleVolume, 50);
  EXPECT_EQ(c.pan, 220);
  EXPECT_EQ(c.samplePan, 220);
  EXPECT_EQ(c.loopMode, 2);
  EXPECT_EQ(c.is16Bit, 1);
  EXPECT_EQ(c.endOffset, 0x800u);
  EXPECT_EQ(c.voiceStart, CardAddress16(0x40000));
  EXPECT_EQ(c.voiceEnd, CardAddress16(0x40800));
  EXPECT_EQ(c.voiceLoopStart, CardAddress16(0x40200));
  EXPECT_EQ(c.autoVibWave, kWaveRampUp);
  EXPECT_EQ(c.fadeoutSpeed, 0x0123);
  EXPECT_EQ(c.volEnvValue, 48);
  EXPECT_EQ(c.panEnvValue, 20);
  // Relative note FBh: C-4 sounds as B-3.
  EXPECT_EQ(c.relSemitone, 11);
  EXPECT_EQ(c.relOctave, -1);
  EXPECT_EQ(c.playSemitone, 11);
  EXPECT_EQ(c.playOctave, 3);
  EXPECT_EQ(c.period, NotePeriod(11, 3, 0, 4096));
  EXPECT_EQ(c.voiceAction, kVoiceRestart);
}

TEST_F(InstrumentLoadTest, ANoteWithoutAnInstrumentReselectsTheSampleAndKeepsTheVolume) {
  // Row 0 sets the volume to 30 over the sample's 50; row 1 plays C-3 without an instrument.
  PatternCell first = Cell(0x40, 0);
  first.volume = 30;
  Start({{0, first}, {1, Cell(0x30, kNoInstrument)}});
  PlayRows(2);
  const ChannelState& c = channels[0];
  EXPECT_EQ(c.sample, 0);
  EXPECT_EQ(c.voiceStart, 0x1000u);
  EXPECT_EQ(c.is16Bit, 0);
  EXPECT_EQ(c.pan, 40);
  EXPECT_EQ(c.sampleVolume, 50);  // the row named no instrument
  EXPECT_EQ(c.volume, 30);
  EXPECT_EQ(c.baseVolume, 30);
  EXPECT_EQ(c.playSemitone, 0);
  EXPECT_EQ(c.playOctave, 3);
}

TEST_F(InstrumentLoadTest, MissingInstrumentsAndSamplesSilenceTheChannel) {
  struct Case {
    const char* name;
    PatternCell second;
    std::uint8_t keepsSample;
    std::uint16_t instrument, volume;
    std::uint32_t voiceStart, pitchFactor;
  };
  for (const Case& k : {
           Case{"instrument past the count", Cell(0x40, 5), 0, 1, 0, 0, 4096},
           Case{"past the count with tone portamento", Cell(0x40, 5, 0x03, 0x10), 1, 1, 40, 0x3000,
                2000},
           // B-7 is note index 95, which the keymap gives to sample 2.
           Case{"keymap names a missing sample", Cell(0x7B, 0), 0, 0, 0, 0, 4096},
       }) {
    plain_.pitchFactor = 2000;
    WriteSampleRecord(SampleRecordAt(1, 0), plain_);
    song.tonePortaKeepsSample = k.keepsSample;
    Start({{0, Cell(0x40, 1)}, {1, k.second}});
    PlayRows(2);
    const ChannelState& c = channels[0];
    EXPECT_EQ(c.instrument, k.instrument) << k.name;
    EXPECT_EQ(c.volume, k.volume) << k.name;
    EXPECT_EQ(c.baseVolume, k.volume) << k.name;
    EXPECT_EQ(c.voiceStart, k.voiceStart) << k.name;
    EXPECT_EQ(c.pitchFactor, k.pitchFactor) << k.name;
  }
}

TEST_F(InstrumentLoadTest, ATriggeredPeriodOutsideTheLimitsIsLimitedAndItsNoteFollows) {
  // Amiga limits: C-1 (13696) is too low a note and is raised to 3424, C of octave 3.
  song.periodMin = 453;
  song.periodMax = 3424;
  Start({{0, Cell(0x10, 1)}});
  PlayRows(1);
  const ChannelState& c = channels[0];
  EXPECT_EQ(c.period, 3424u);
  EXPECT_EQ(c.portaTarget, 3424u);
  EXPECT_EQ(c.playOctave, 3);
  EXPECT_EQ(c.noteOctave, 3);
  EXPECT_EQ(c.frequency, FrequencyValue(kFrequencyConstants[1], 3424));
}

}  // namespace
}  // namespace player
