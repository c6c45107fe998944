// The output stage of the per-channel update: panning with its envelope, the envelope and
// fade-out scaling of the volume, and the period steps of songs with Amiga periods.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/channel_update.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"

namespace player {
namespace {

using player_test::RegisterWrite;

class OutputStageTest : public player_test::CardRecorderFixture {
 protected:
  void SetUp() override {
    CardRecorderFixture::SetUp();
    song.usedChannels = 1;
    song.periodMin = 4;
    song.periodMax = 27392;
    playback.frequencyConstant = kFrequencyConstants[4];
    playback.masterVolume = 64;
    playback.globalVolume = 64;
    channels[0].pitchFactor = 4096;
  }
  // Pan register values written during the update.
  std::vector<std::uint16_t> PanWrites() {
    std::vector<std::uint16_t> out;
    for (const RegisterWrite& w : CardRegisterWrites()) {
      if (w.reg == 0x0C) out.push_back(w.value);
    }
    return out;
  }
};

TEST_F(OutputStageTest, ThePanningEnvelopeMovesThePanTowardsASide) {
  struct Case {
    std::uint8_t stereo, multiSample, envFlags, pan, envValue;
    std::uint8_t outPan;
  };
  for (const Case k : {Case{1, 1, 1, 128, 0, 255},  // 128 + 128, limited
                       {1, 1, 1, 128, 64, 0},
                       {1, 1, 1, 128, 32, 128},
                       {1, 1, 1, 64, 0, 128},
                       {1, 1, 1, 200, 48, 172},   // 200 + (-16 * 56) >> 5
                       {1, 1, 1, 10, 40, 7},      // (-8 * 10) >> 5 rounds down to -3
                       {1, 1, 0, 128, 0, 128},    // envelope off
                       {1, 0, 1, 128, 0, 128},    // plain instrument
                       {0, 1, 1, 128, 0, 77}}) {  // mono song: nothing computed or written
    song.stereo = k.stereo;
    ChannelState& c = channels[0];
    c.multiSample = k.multiSample;
    c.panEnvFlags = k.envFlags;
    c.pan = k.pan;
    // One point: the envelope step holds its value.
    c.panEnvPoints = 1;
    c.panEnvY[0] = k.envValue;
    c.outPan = 77;
    tap_.log.clear();
    UpdateChannel(0);
    EXPECT_EQ(c.outPan, k.outPan) << int{k.pan} << " at " << int{k.envValue};
    const std::vector<std::uint16_t> expected =
        k.outPan == 77 ? std::vector<std::uint16_t>{}
                       : std::vector<std::uint16_t>{static_cast<std::uint16_t>(k.outPan >> 4)};
    EXPECT_EQ(PanWrites(), expected) << int{k.pan} << " at " << int{k.envValue};
    // The same pan again is not written.
    tap_.log.clear();
    UpdateChannel(0);
    EXPECT_TRUE(PanWrites().empty());
  }
}

TEST_F(OutputStageTest, TheVolumeEnvelopeAndTheFadeOutScaleTheVolume) {
  struct Case {
    std::uint8_t envFlags, envValue, keyOff;
    std::uint16_t fadeout;
    std::uint16_t out;
  };
  for (const Case k : {Case{1, 32, 0, 16384, 128},  // half the envelope; no fade before key off
                       {1, 32, 1, 16384, 64},       // and half the fade-out
                       {1, 64, 1, 32768, 256},
                       {0, 32, 1, 16384, 0}}) {  // key off of a plain envelope: a cut
    ChannelState& c = channels[0];
    c.volume = c.baseVolume = 64;
    c.volEnvFlags = k.envFlags;
    c.volEnvValue = k.envValue;
    c.keyOff = k.keyOff;
    c.fadeoutVolume = k.fadeout;
    c.fadeoutSpeed = 0;
    UpdateChannel(0);
    EXPECT_EQ(c.outVolume, k.out) << int{k.envValue} << " fade " << k.fadeout;
  }
}

TEST_F(OutputStageTest, AKeyOffFadesTheVolumeTickByTickUntilTheNoteEnds) {
  ChannelState& c = channels[0];
  c.volume = c.baseVolume = 64;
  c.volEnvFlags = 0x01;
  c.volEnvValue = 64;
  c.keyOff = 1;
  c.fadeoutVolume = 32768;
  c.fadeoutSpeed = 8192;
  std::vector<std::uint16_t> out;
  for (int tick = 0; tick < 5; ++tick) {
    UpdateChannel(0);
    out.push_back(c.outVolume);
  }
  EXPECT_EQ(out, (std::vector<std::uint16_t>{192, 128, 64, 0, 0}));
  EXPECT_EQ(c.keyOff, 0);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.baseVolume, 0);
}

TEST_F(OutputStageTest, AmigaPeriodSteps) {
  const std::uint32_t k4 = kFrequencyConstants[4];
  struct Case {
    const char* name;
    std::uint8_t vibMode, portaActive, glissando;
    std::int32_t delta, autoVib;
    std::uint32_t period;     // after the update
    std::uint16_t frequency;  // after the update (starts at 1)
    std::uint16_t vibFrequency;
  };
  for (const Case& k : {
           Case{"slide up", 0, 0, 0, -100, 0, 1612, FrequencyValue(k4, 1612), 0},
           Case{"below the limit", 0, 0, 0, -5000, 0, 4, FrequencyValue(k4, 4), 0},
           Case{"above the limit", 0, 0, 0, 30000, 0, 27392, FrequencyValue(k4, 27392), 0},
           // The vibrato sounds but does not move the period.
           Case{"vibrato", 1, 0, 0, 40, 0, 1712, 1, FrequencyValue(k4, 1752)},
           // The auto-vibrato sounds on top of the slide, which alone stays.
           Case{"auto-vibrato", 0, 0, 0, -12, 30, 1700, FrequencyValue(k4, 1730), 0},
           // Glissando: the period slides, the sound stays on the semitone it lies in.
           Case{"glissando", 0, 1, 1, 50, 0, 1762, FrequencyValue(k4, 1712), 0},
           Case{"no glissando", 0, 1, 0, 50, 0, 1762, FrequencyValue(k4, 1762), 0},
           Case{"nothing to do", 0, 0, 0, 0, 0, 1712, 1, 0},
       }) {
    ChannelState& c = channels[0];
    c.period = 1712;
    c.frequency = 1;
    c.vibFrequency = 0;
    c.vibMode = k.vibMode;
    c.portaActive = k.portaActive;
    c.glissando = k.glissando;
    c.periodDelta = k.delta;
    c.autoVibDelta = k.autoVib;
    UpdateChannel(0);
    EXPECT_EQ(c.period, k.period) << k.name;
    EXPECT_EQ(c.frequency, k.frequency) << k.name;
    EXPECT_EQ(c.vibFrequency, k.vibFrequency) << k.name;
  }
}

}  // namespace
}  // namespace player
