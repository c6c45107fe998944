// The resampling path from the card's rate to a sink's.
#include "host/audio/audio_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "host/audio/memory_sink.h"
#include "platform/dma.h"
#include "platform/gus/gus.h"
#include "platform/pic.h"

namespace host {
namespace {

// Interleaved stereo with the right channel as the left one negated. The phase lets a caller carry
// a tone on from one chunk to the next.
platform::AudioChunk Sine(double rate, double hz, double seconds, double amplitude = 12'000,
                          double phase = 0) {
  platform::AudioChunk chunk{rate, 14, {}};
  // The frame count is rounded, so a chunk may not last exactly the time asked for: 0.1 s at
  // 19,293.75 Hz is 1,929 frames, not 1,929.375.
  const auto frames = static_cast<std::size_t>(std::lround(rate * seconds));
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(phase + 2 * std::numbers::pi * hz * i / rate);
    chunk.samples.push_back(static_cast<std::int16_t>(std::lround(v)));
    chunk.samples.push_back(static_cast<std::int16_t>(std::lround(-v)));
  }
  return chunk;
}

// Frequency by interpolated upward zero crossings of the left channel, between two frames.
double Frequency(const std::vector<std::int16_t>& s, double rate, std::size_t from,
                 std::size_t to) {
  // Times are in seconds and never negative, so -1 can stand for no crossing yet.
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    const double a = s[2 * (i - 1)], b = s[2 * i];
    // Strict on one side only, so a sample of exactly 0 counts once, and b - a is above zero for
    // the division.
    if (a < 0 && b >= 0) {
      // Places the crossing between the two frames by a straight line: -100 at frame 9 and 300 at
      // frame 10 give frame 9.25.
      const double t = (static_cast<double>(i) - 1 + (-a) / (b - a)) / rate;
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  // N crossings span N - 1 periods: 11 of them over 10 ms are 1,000 Hz. Fewer than two give no
  // period, and the result is 0.
  return crossings < 2 ? 0 : (crossings - 1) / (last - first);
}

double PeakLeft(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double peak = 0;
  for (std::size_t i = from; i < to; ++i)
    peak = std::max(peak, std::abs(static_cast<double>(s[2 * i])));
  return peak;
}

TEST(AudioPathTest, EqualRatesPassStraightThrough) {
  MemorySink sink(44'100);
  AudioPath path(sink);
  const platform::AudioChunk chunk = Sine(44'100, 997, 0.1);
  path.Push(chunk);
  path.Finish();
  EXPECT_EQ(sink.samples(), chunk.samples);
  EXPECT_TRUE(sink.finished());
  EXPECT_EQ(path.FramesWritten(), chunk.frames());
}

TEST(AudioPathTest, ResamplingKeepsPitchLoudnessAndDuration) {
  struct Case {
    double in_rate;
    int out_rate;
  };
  // Covers rates going up and down, and a fractional input rate.
  for (const Case& c : {Case{44'100, 48'000}, Case{19'293.75, 48'000}, Case{44'100, 22'050},
                        Case{30'870, 44'100}}) {
    SCOPED_TRACE(::testing::Message() << c.in_rate << " -> " << c.out_rate);
    MemorySink sink(c.out_rate);
    AudioPath path(sink);
    // In pieces, as the card hands them over.
    std::size_t in_frames = 0;
    for (int piece = 0; piece < 10; ++piece) {
      // The phase comes from the frames made so far, not from piece x 0.1 s, because the rounded
      // pieces are slightly off that length. Otherwise the tone would jump at each join. The count
      // must be raised only after this.
      const platform::AudioChunk chunk =
          Sine(c.in_rate, 1'000, 0.1, 12'000, 2 * std::numbers::pi * 1'000 * in_frames / c.in_rate);
      in_frames += chunk.frames();
      path.Push(chunk);
    }
    path.Finish();
    // At 19,293.75 Hz the ten pieces hold 19,290 frames, which makes 47,990.67 and so 47,991 at 48
    // kHz. Rounding happens once over the whole run, not per piece.
    EXPECT_EQ(sink.frames(), std::llround(in_frames * c.out_rate / c.in_rate));
    const std::size_t n = sink.frames();
    // Leaves out the first and last tenth, where the filter's window reaches past the ends of the
    // tone.
    EXPECT_NEAR(Frequency(sink.samples(), c.out_rate, n / 10, n - n / 10), 1'000, 1);
    EXPECT_NEAR(PeakLeft(sink.samples(), n / 10, n - n / 10), 12'000, 120);
  }
}

TEST(AudioPathTest, ARateChangeKeepsTheTimelineAndPitchOnBothSides) {
  MemorySink sink(48'000);
  AudioPath path(sink);
  const platform::AudioChunk first = Sine(44'100, 500, 0.5);
  const platform::AudioChunk second = Sine(19'293.75, 500, 0.5);
  path.Push(first);
  path.Push(second);
  path.Finish();
  // Each rate's part at the sink's rate, to the nearest frame: nothing lost at the change.
  EXPECT_EQ(sink.frames(), std::llround(first.frames() * 48'000 / 44'100.0) +
                               std::llround(second.frames() * 48'000 / 19'293.75));
  // The change falls at frame 24,000. Both windows keep 2,400 frames, 50 ms, away from it and from
  // the ends, so each measures one rate's part alone.
  EXPECT_NEAR(Frequency(sink.samples(), 48'000, 2'400, 21'600), 500, 0.5);
  EXPECT_NEAR(Frequency(sink.samples(), 48'000, 26'400, 45'600), 500, 0.5);
}

// From a resampled rate to the sink's own: what the resampler still held comes before the
// frames that then pass straight through.
TEST(AudioPathTest, ResampledFramesStayAheadOfOnesThatPassThrough) {
  MemorySink sink(44'100);
  AudioPath path(sink);
  const platform::AudioChunk first = Sine(19'293.75, 500, 0.5);
  const platform::AudioChunk second = Sine(44'100, 500, 0.5);
  path.Push(first);
  path.Push(second);
  path.Finish();
  // 9,647 frames at 19,293.75 Hz become 22,050, and the second chunk adds its own 22,050
  // unchanged.
  EXPECT_EQ(sink.frames(), std::llround(first.frames() * 44'100 / 19'293.75) + second.frames());
  EXPECT_NEAR(Frequency(sink.samples(), 44'100, 2'205, 19'845), 500, 0.5);
  EXPECT_NEAR(Frequency(sink.samples(), 44'100, 24'255, 41'895), 500, 0.5);
  // The pass-through part is the chunk itself, sample for sample.
  const std::size_t from = sink.samples().size() - second.samples.size();
  EXPECT_TRUE(std::equal(second.samples.begin(), second.samples.end(),
                         sink.samples().begin() + static_cast<std::ptrdiff_t>(from)));
}

TEST(AudioPathTest, CardOutputArrivesAtTheSinkRateWithItsPitch) {
  // A looped 32-point sine on the card, fc 2048 (2 points a frame) at 14 voices:
  // 44100 x 2 / 32 = 2756.25 Hz, heard at 48 kHz.
  platform::Machine m;
  platform::Pic pic(m);
  platform::Dma dma(m);
  platform::Gus gus(m, pic, dma, platform::GusConfig{});
  // Selects a register through 323h, then writes its data: bytes go to the high data port 325h,
  // words to 324h.
  auto write8 = [&](std::uint8_t reg, std::uint8_t v) {
    m.Out8(0x323, reg);
    m.Out8(0x325, v);
  };
  auto write16 = [&](std::uint8_t reg, std::uint16_t v) {
    m.Out8(0x323, reg);
    m.Out16(0x324, v);
  };
  // Register 4Ch holds the card in reset, then releases it, then also enables the output; the
  // voice set-up below has to come after this.
  write8(0x4C, 0x00);
  write8(0x4C, 0x01);
  write8(0x4C, 0x03);
  // Writes 33 points for a 32-point loop: the last repeats the first, so interpolation at the
  // loop's end runs smoothly into its start.
  for (int i = 0; i <= 32; ++i) {
    write16(0x43, static_cast<std::uint16_t>(0x100 + i));
    write8(0x44, 0);
    m.Out8(0x327, static_cast<std::uint8_t>(static_cast<std::int8_t>(
                      std::lround(90 * std::sin(2 * std::numbers::pi * (i % 32) / 32)))));
  }
  m.Out8(0x322, 0);
  write16(0x01, 2048);
  // An address is split over two registers, the bits from 7 up in the first and the low seven at
  // the top of the second. The end, 120h, gives 2 and 4000h.
  write16(0x02, 0x100 >> 7);
  write16(0x03, (0x100 & 0x7F) << 9);
  write16(0x04, 0x120 >> 7);
  write16(0x05, (0x120 & 0x7F) << 9);
  write16(0x0A, 0x100 >> 7);
  write16(0x0B, (0x100 & 0x7F) << 9);
  write16(0x09, 0xF000);
  // Pan 0 is full left, the channel Frequency reads.
  write8(0x0C, 0);
  // Starts the voice looping, so it is written last, once addresses, position and volume are set.
  write8(0x00, 0x08);
  MemorySink sink(48'000);
  AudioPath path(sink);
  std::vector<platform::AudioChunk> chunks;
  std::size_t card_frames = 0;
  for (int frame = 0; frame < 70; ++frame) {  // drained once a video frame, as a host does
    m.Advance(platform::kNanosPerSecond / 70);
    // The vector is reused; emptying it keeps blocks of the last frame from being counted and
    // pushed again.
    chunks.clear();
    gus.DrainOutput(chunks);
    for (const platform::AudioChunk& c : chunks) card_frames += c.frames();
    path.Push(chunks);
  }
  path.Finish();
  EXPECT_EQ(sink.frames(), std::llround(card_frames * 48'000 / 44'100.0));
  // The tolerance is about 0.1 % of the pitch, and the window skips a tenth of a second at either
  // end.
  EXPECT_NEAR(Frequency(sink.samples(), 48'000, 4'800, 43'200), 2'756.25, 2.8);
}

}  // namespace
}  // namespace host
