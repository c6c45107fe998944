// Voices: pitch, loop boundaries, 16-bit addressing, interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gus_fixture.h"
#include "platform/gus/gf1_voice.h"

namespace platform::testing {
namespace {

using namespace gf1;

constexpr std::uint32_t Pos(std::uint32_t address, std::uint32_t fraction = 0) {
  return (address << 9) | fraction;
}

class VoiceTest : public GusFixture {
 protected:
  // A voice at full volume, hard left, with the given boundaries; started with `mode`.
  void Play(int voice, std::uint32_t start, std::uint32_t end, std::uint32_t current,
            std::uint16_t fc, std::uint8_t mode, std::uint8_t pan = 0,
            std::uint16_t volume = 0xFFF0) {
    Select(voice);
    Write8(0x00, 0x03);
    Write16(0x01, fc);
    WriteAddress(0x02, start);
    WriteAddress(0x04, end);
    WriteAddress(0x0A, current);
    Write16(0x09, volume);
    Write8(0x0C, pan);
    Write8(0x00, mode);
  }
  void StoreSine(std::uint32_t at, int points, int amplitude) {
    for (int i = 0; i <= points; ++i) {  // one fix-up point behind the loop
      const double s = std::sin(2 * std::numbers::pi * (i % points) / points);
      Poke(at + i, static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(amplitude * s))));
    }
  }
};

TEST_F(VoiceTest, LoopedSineSoundsAtFrequencyTimesRateOver1024PointsASecond) {
  struct Case {
    int voices;
    std::uint16_t fc;
  };
  const Case cases[] = {{14, 1024}, {14, 3000}, {20, 512}, {32, 4096}, {32, 850}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.voices << " voices, fc " << c.fc);
    StartCard(c.voices);
    constexpr int kPoints = 64;
    StoreSine(0x2000, kPoints, 100);
    Play(0, Pos(0x2000), Pos(0x2000 + kPoints), Pos(0x2000), c.fc, kVoiceLoop);
    const double rate = 617'400.0 / c.voices;
    EXPECT_DOUBLE_EQ(gus.OutputRate(), rate);
    const std::vector<std::int16_t> out = Capture(2 * kNanosPerSecond);
    const double expected = c.fc * rate / 1024 / kPoints;
    EXPECT_NEAR(MeasureFrequency(out, 0, rate), expected, expected * 0.001);
  }
}

TEST_F(VoiceTest, OddFrequencyValuesDropTheirLowBit) {
  StartCard(14);
  Play(0, Pos(0x100), Pos(0x8000), Pos(0x100), 443, 0);
  RunFrames(100);
  EXPECT_EQ(gus.VoiceState(0).position, Pos(0x100) + 100 * 221);
}

TEST_F(VoiceTest, BoundariesAreReachedOnTheRightFrameKeepingTheOvershoot) {
  // Step 3 points a frame from 100h, boundaries 100h..130h: the 16th advance reaches 130h.
  const std::uint32_t start = Pos(0x100);
  const std::uint32_t end = Pos(0x130);
  const std::uint16_t fc = 3 * 1024;
  StartCard();

  Play(0, start, end, start + Pos(1), fc, 0);  // one-shot, 47 points to go: 16 frames
  RunFrames(15);
  EXPECT_TRUE(gus.VoiceState(0).Running());
  EXPECT_EQ(gus.VoiceState(0).position, start + Pos(1) + 15 * Pos(3));
  RunFrames(1);
  EXPECT_EQ(gus.VoiceState(0).control & kVoiceStopped, kVoiceStopped);
  EXPECT_EQ(gus.VoiceState(0).position, end);
  RunFrames(10);
  EXPECT_EQ(gus.VoiceState(0).position, end);

  Play(1, start, end, start + Pos(1), fc, kVoiceLoop);
  RunFrames(16);  // 131h is 1 past the end: back to 1 past the start
  EXPECT_EQ(gus.VoiceState(1).position, start + Pos(1));
  EXPECT_TRUE(gus.VoiceState(1).Running());

  Play(2, start, end, start + Pos(1), fc, kVoiceLoop | kVoiceBidirectional);
  RunFrames(15);
  EXPECT_EQ(gus.VoiceState(2).control & kVoiceBackward, 0);
  RunFrames(1);  // turns at the end: 1 point back from it, now moving down
  EXPECT_EQ(gus.VoiceState(2).control & kVoiceBackward, kVoiceBackward);
  EXPECT_EQ(gus.VoiceState(2).position, end - Pos(1));
  RunFrames(16);  // 12Fh - 48 = FFh: 1 below the start, turns up again at 101h
  EXPECT_EQ(gus.VoiceState(2).control & kVoiceBackward, 0);
  EXPECT_EQ(gus.VoiceState(2).position, start + Pos(1));

  // Landing exactly on the end counts as reaching it.
  Play(3, start, end, start, fc, 0);
  RunFrames(15);
  EXPECT_TRUE(gus.VoiceState(3).Running());
  RunFrames(1);
  EXPECT_FALSE(gus.VoiceState(3).Running());

  // Backward one-shot stops at the start.
  Play(4, start, end, end, fc, kVoiceBackward);
  RunFrames(16);
  EXPECT_FALSE(gus.VoiceState(4).Running());
  EXPECT_EQ(gus.VoiceState(4).position, start);
}

TEST_F(VoiceTest, SixteenBitVoicesAddressWordsInsideTheirBank) {
  StartCard();
  // Points 7FFFh at word 10h of bank 1 (byte 40020h) and its neighbour 40022h.
  const std::uint32_t word = 0x40000 | 0x10;
  for (std::uint32_t b : {0x40020u, 0x40022u}) {
    Poke(b, 0xFF);
    Poke(b + 1, 0x7F);
  }
  Play(0, Pos(word), Pos(word + 1), Pos(word), 0, kVoice16Bit | kVoiceStop);  // held, not moving
  const std::vector<std::int16_t> out = Capture(kNanosPerSecond / 100);
  // Full-scale point, full volume (gain 511/512), hard left: half scale.
  EXPECT_NEAR(out[out.size() - 2], 32767 * 0.5 * 511 / 512, 2);
  EXPECT_EQ(out.back(), 0);
}

TEST_F(VoiceTest, PointsAreInterpolatedWithTheNineBitFraction) {
  StartCard();
  Poke(0x500, 0x00);
  Poke(0x501, 0x40);  // 16384
  struct Case {
    std::uint32_t fraction;
    double point;
  };
  for (const Case& c : {Case{0, 0}, Case{128, 4096}, Case{256, 8192}, Case{511, 16352}}) {
    Play(0, Pos(0x500), Pos(0x510), Pos(0x500, c.fraction), 0, kVoiceStop);
    const std::vector<std::int16_t> out = Capture(kNanosPerSecond / 1000);
    EXPECT_NEAR(out[out.size() - 2], c.point * 0.5 * 511 / 512, 1) << c.fraction;
  }
}

TEST_F(VoiceTest, PlayingVoiceOutputsInterpolatedPointsTimesVolumeAndPan) {
  // Random data, a fractional step and a loop, checked frame by frame against a model in
  // doubles: point = p0 + (p1 - p0) f / 512, gain = (256 + m) 2^e / 2^24, pan = sqrt(p / 15).
  StartCard();
  std::uint32_t seed = 99;
  for (bool sixteen : {false, true}) {
    SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
    const std::uint32_t first = sixteen ? 0x80000 | 0x100 : 0x9000;  // word 100h of bank 2
    const std::uint32_t points = 300;
    std::vector<double> data(points + 1);
    for (std::uint32_t i = 0; i <= points; ++i) {
      seed = seed * 1103515245 + 12345;
      const auto raw = static_cast<std::int16_t>(seed >> 16);
      if (sixteen) {
        const std::uint32_t b = WordPointAddress(first + i);
        Poke(b, static_cast<std::uint8_t>(raw));
        Poke(b + 1, static_cast<std::uint8_t>(raw >> 8));
        data[i] = raw;
      } else {
        Poke(first + i, static_cast<std::uint8_t>(raw >> 8));
        data[i] = static_cast<std::int8_t>(raw >> 8) * 256.0;
      }
    }
    const std::uint32_t step = 701;  // 1.369 points a frame
    // Drained right after the start: the first frame out is the one the start landed in.
    Play(0, Pos(first), Pos(first + points), Pos(first), 2 * step,
         kVoiceLoop | (sixteen ? kVoice16Bit : 0), 3, 0xE800);
    std::vector<AudioChunk> chunks;
    gus.DrainOutput(chunks);
    chunks.clear();
    m.Advance(kNanosPerSecond / 20);
    gus.DrainOutput(chunks);
    ASSERT_EQ(chunks.size(), 1u);
    const std::vector<std::int16_t>& out = chunks[0].samples;
    const double gain = 0.5 * (256 + 0x80) * 16384.0 / (1 << 24);
    std::uint32_t position = Pos(first);
    for (std::size_t k = 0; k < chunks[0].frames(); ++k) {
      const std::uint32_t i = (position >> 9) - first;
      const double f = (position & 511) / 512.0;
      const double point = data[i] + (data[i + 1] - data[i]) * f;
      ASSERT_NEAR(out[2 * k], point * gain * std::sqrt(12 / 15.0), 1.5) << k;
      ASSERT_NEAR(out[2 * k + 1], point * gain * std::sqrt(3 / 15.0), 1.5) << k;
      position += step;
      if (position >= Pos(first + points)) position -= Pos(points);
    }
  }
}

TEST_F(VoiceTest, VoicesAboveTheActiveCountNeitherMoveNorSound) {
  StartCard(14);
  Poke(0x600, 0x40);
  Poke(0x601, 0x40);
  Play(20, Pos(0x600), Pos(0x700), Pos(0x600), 0, kVoiceLoop);
  const std::vector<std::int16_t> silent = Capture(kNanosPerSecond / 1000);
  EXPECT_EQ(Peak(silent, 0), 0);
  Write8(0x0E, 0xC0 | 20);  // 21 voices: voice 20 now counts
  const std::vector<std::int16_t> heard = Capture(kNanosPerSecond / 1000);
  EXPECT_GT(Peak(heard, 0), 8000);
}

}  // namespace
}  // namespace platform::testing
