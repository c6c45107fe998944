// Volume, ramps, pan and the mixer's output stage.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gus_fixture.h"
#include "platform/gus/gf1_voice.h"

namespace platform::testing {
namespace {

using namespace gf1;

class VolumeTest : public GusFixture {
 protected:
  explicit VolumeTest(bool lowpass = false, bool coupling = false)
      : GusFixture(lowpass, coupling) {}

  // Voice `voice` holds a constant point of `value` (8-bit) at `volume`, pan `pan`.
  void Hold(int voice, std::int8_t value, std::uint16_t volume, std::uint8_t pan) {
    const std::uint32_t at = 0x1000 + 0x10 * voice;
    Poke(at, static_cast<std::uint8_t>(value));
    Poke(at + 1, static_cast<std::uint8_t>(value));
    Select(voice);
    Write8(0x00, 0x03);
    WriteAddress(0x0A, at << 9);
    Write16(0x09, volume);
    Write8(0x0C, pan);
  }
  // The last frame's output.
  std::pair<int, int> Level() {
    const std::vector<std::int16_t> out = Capture(kNanosPerSecond / 1000);
    return {out[out.size() - 2], out.back()};
  }
  // An 8-bit sine of 64 points at 3000h, for voice 0 to loop.
  void PokeSine() {
    for (int i = 0; i <= 64; ++i) {
      const double s = std::sin(2 * std::numbers::pi * (i % 64) / 64);
      Poke(0x3000 + i, static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(100 * s))));
    }
  }
  // Voice 0 loops the sine at `hz` (fc x 44100 / 1024 / 64), full level, hard left.
  void LoopSine(double hz) {
    Select(0);
    Write8(0x00, 0x03);
    Write16(0x01, static_cast<std::uint16_t>(std::lround(hz * 1024 * 64 / 44'100) & ~1));
    WriteAddress(0x02, 0x3000 << 9);
    WriteAddress(0x04, (0x3000 + 64) << 9);
    WriteAddress(0x0A, 0x3000 << 9);
    Write16(0x09, 0xFFF0);
    Write8(0x0C, 0);
    Write8(0x00, kVoiceLoop);
  }
};

TEST_F(VolumeTest, RampTakesTheFramesItsRateAndIncrementGive) {
  struct Case {
    std::uint16_t from;  // current volume, register form
    std::uint8_t start, end, rate, control;
    std::uint64_t frames;
    std::uint16_t final_level;
  };
  const Case cases[] = {
      {0x4000, 0x40, 0xF7, 0x1F, 0x00, 95, 0xF70},       // (F70h - 400h) / 31 rounded up
      {0xF7F0, 0x40, 0xF7, 0x1F, 0x40, 95, 0x400},       // down: (F7Fh - 400h) / 31
      {0x4000, 0x40, 0xF7, 0x5F, 0x00, 95 * 8, 0xF70},   // one update every 8 frames
      {0x8000, 0x40, 0x81, 0x81, 0x00, 16 * 64, 0x810},  // increment 1 every 64 frames
      {0x2000, 0x40, 0xF0, 0xC4, 0x40, 512, 0x400},      // below the lower limit: up to it
  };
  StartCard();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "from " << c.from << " rate " << +c.rate);
    Select(0);
    Write8(0x0D, 0x03);
    Write16(0x09, c.from);
    Write8(0x06, c.rate);
    Write8(0x07, c.start);
    Write8(0x08, c.end);
    Write8(0x0D, c.control);
    RunFrames(c.frames - 1);
    EXPECT_TRUE(gus.VoiceState(0).Ramping());
    RunFrames(1);
    EXPECT_FALSE(gus.VoiceState(0).Ramping());
    EXPECT_EQ(gus.VoiceState(0).volume, c.final_level);
    EXPECT_EQ(Read16(0x89), c.final_level << 4);
    EXPECT_EQ(Read8(0x8D) & kRampStopped, kRampStopped);
  }
}

TEST_F(VolumeTest, EachExponentStepDoublesTheAmplitude) {
  StartCard();
  Hold(0, 0x40, 0x0000, 0);
  EXPECT_EQ(Level().first, 0);  // only level 0 is silent
  for (std::uint16_t mantissa : {0x00, 0x80}) {
    int previous = 0;
    for (int exponent = 6; exponent <= 15; ++exponent) {
      Select(0);
      Write16(0x09, static_cast<std::uint16_t>((exponent << 12) | (mantissa << 4)));
      const int level = Level().first;
      if (previous != 0) {
        EXPECT_NEAR(level, 2 * previous, 1) << exponent;
      }
      previous = level;
    }
    // At the top: 16384 x (256 + m) / 512 x half scale.
    EXPECT_NEAR(previous, 16384.0 * (256 + mantissa) / 512 / 2, 1);
  }
}

TEST_F(VolumeTest, PanZeroAndFifteenAreHardLeftAndRightWithConstantPowerBetween) {
  StartCard();
  const double full = 16384.0 * 511 / 512 / 2;
  Hold(0, 0x40, 0xFFF0, 0);
  auto [l0, r0] = Level();
  EXPECT_NEAR(l0, full, 1);
  EXPECT_EQ(r0, 0);
  Select(0);
  Write8(0x0C, 15);
  auto [l15, r15] = Level();
  EXPECT_EQ(l15, 0);
  EXPECT_NEAR(r15, full, 1);
  for (int p : {4, 7, 8, 11}) {
    Write8(0x0C, static_cast<std::uint8_t>(p));
    auto [l, r] = Level();
    EXPECT_NEAR(l, full * std::sqrt((15 - p) / 15.0), 2) << p;
    EXPECT_NEAR(r, full * std::sqrt(p / 15.0), 2) << p;
  }
}

TEST_F(VolumeTest, VoicesSumAndTheSumSaturates) {
  StartCard();
  Hold(0, 0x40, 0xFFF0, 0);
  const int one = Level().first;
  Hold(1, 0x40, 0xFFF0, 0);
  EXPECT_NEAR(Level().first, 2 * one, 1);
  for (int v = 2; v < 6; ++v) Hold(v, 0x7F, 0xFFF0, 0);
  EXPECT_EQ(Level().first, 32767);
  for (int v = 0; v < 6; ++v) Hold(v, -128, 0xFFF0, 0);
  EXPECT_EQ(Level().first, -32768);
}

TEST_F(VolumeTest, OutputIsSilentInResetWithTheDacOffOrTheLineOutputOff) {
  StartCard();
  Hold(0, 0x40, 0xFFF0, 0);
  EXPECT_GT(Level().first, 8000);
  m.Out8(kBase, 0x02);  // line output off
  EXPECT_EQ(Level().first, 0);
  m.Out8(kBase, 0x00);
  Write8(0x4C, 0x01);  // DAC off
  EXPECT_EQ(Level().first, 0);
  Write8(0x4C, 0x03);
  EXPECT_GT(Level().first, 8000);
}

TEST_F(VolumeTest, OutputRateFollowsTheActiveVoiceRegister) {
  StartCard(14);
  std::vector<AudioChunk> chunks;
  gus.DrainOutput(chunks);
  chunks.clear();
  m.Advance(kNanosPerSecond / 2);
  Write8(0x0E, 0xC0 | 31);
  m.Advance(kNanosPerSecond / 2);
  Write8(0x0E, 0xC0 | 3);  // below 14: runs as 14
  EXPECT_EQ(Read8(0x8E), 0xE0 | 13);
  m.Advance(kNanosPerSecond / 2);
  gus.DrainOutput(chunks);
  ASSERT_EQ(chunks.size(), 3u);
  const double rates[] = {44'100, 19'293.75, 44'100};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(chunks[i].rate, rates[i]);
    EXPECT_NEAR(static_cast<double>(chunks[i].frames()), rates[i] / 2, 2);
  }
}

struct AnalogStage : VolumeTest {
  AnalogStage() : VolumeTest(/*lowpass=*/true) {}
};

TEST_F(AnalogStage, LowPassKeepsLowsAndHalvesThePowerAtItsCorner) {
  StartCard(14);
  PokeSine();
  auto peak_at = [&](double hz) {
    LoopSine(hz);
    return Peak(Capture(kNanosPerSecond / 5), 0, 2000);
  };
  const double low = peak_at(200);
  EXPECT_NEAR(peak_at(8'000) / low, std::sqrt(0.5), 0.05);
  EXPECT_LT(peak_at(16'000) / low, 0.4);
}

struct LineOutput : VolumeTest {
  LineOutput() : VolumeTest(/*lowpass=*/false, /*coupling=*/true) {}
};

// The line output's AC coupling, on the chip's mix without the low-pass: a held point comes
// out as a step that dies away within a fraction of a second; a new volume on the held voice
// is a new step; music in the bass passes as it is.
TEST_F(LineOutput, HeldPointsDecayToSilenceAndVolumeChangesStillStep) {
  StartCard(14);
  // 8-bit point 100 (25600) at level F00h (gain 1/2) hard left (1/2 at half scale): 6400.
  Hold(0, 100, 0xF000, 0);
  const std::vector<std::int16_t> first = Capture(kNanosPerSecond / 2);
  EXPECT_NEAR(first[0], 6400, 10);
  EXPECT_EQ(first[1], 0);
  const std::size_t quarter = 44'100 / 4;
  EXPECT_LT(std::abs(first[2 * quarter]), 64);  // under 1 % after a quarter of a second
  EXPECT_LE(std::abs(first[first.size() - 2]), 1);
  Select(0);
  Write16(0x09, 0xE000);  // half the gain: the held value falls by 3200
  const std::vector<std::int16_t> second = Capture(kNanosPerSecond / 2);
  EXPECT_NEAR(second[0], -3200, 10);
  EXPECT_LE(std::abs(second[second.size() - 2]), 1);
}

TEST_F(LineOutput, BassPassesAlmostUntouched) {
  StartCard(14);
  PokeSine();  // played at 40 Hz and at 1 kHz
  auto peak_at = [&](double hz) {
    LoopSine(hz);
    // Skip the first half second, in which the coupling settles.
    return Peak(Capture(kNanosPerSecond), 0, 44'100 / 2);
  };
  const double bass = peak_at(40);
  const double mid = peak_at(1000);
  EXPECT_GT(bass / mid, 0.985);  // 5 Hz corner: -0.07 dB at 40 Hz
  EXPECT_LT(bass / mid, 1.01);
}

}  // namespace
}  // namespace platform::testing
