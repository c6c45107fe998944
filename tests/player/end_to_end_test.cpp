// A small MOD rendered through the whole player and the emulated card: each row's note is
// heard at its pitch and at its time.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/tables.h"
#include "tests/player/player_pc.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

constexpr int kCycle = 32;  // sample points in one cycle of the looped sine

struct Rendered {
  std::vector<double> left;
  double rate = 0;
};

// Frequency of the signal in [from, to) seconds, from its rising zero crossings.
double MeasuredPitch(const Rendered& r, double from, double to) {
  const auto a = static_cast<std::size_t>(from * r.rate);
  const auto b = std::min(r.left.size(), static_cast<std::size_t>(to * r.rate));
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (r.left[i - 1] < 0 && r.left[i] >= 0) {
      const double t = (i - 1) + r.left[i - 1] / (r.left[i - 1] - r.left[i]);
      if (first < 0) {
        first = t;
      } else {
        ++crossings;
      }
      last = t;
    }
  }
  if (crossings < 2) return 0;
  return crossings * r.rate / (last - first);
}

double Rms(const Rendered& r, double from, double to) {
  const auto a = static_cast<std::size_t>(from * r.rate);
  const auto b = std::min(r.left.size(), static_cast<std::size_t>(to * r.rate));
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += r.left[i] * r.left[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

TEST(EndToEndTest, EachRowSoundsItsNoteAtItsTime) {
  modwriter::Module m;
  m.title = "scale";
  m.channels = 4;
  m.orders = {0};
  m.patterns.emplace_back(4);
  modwriter::Sample sine;
  sine.data = modwriter::SineWave(kCycle, 120);
  sine.loopLength = kCycle;
  m.samples.push_back(sine);
  const std::uint8_t notes[6] = {0x40, 0x44, 0x47, 0x50, 0x50, 0x49};  // C-4 E-4 G-4 C-5 - A-4
  for (int row = 0; row < 6; ++row) {
    if (row == 4) {
      m.patterns[0].at(row, 0) = {0, 0, 0xC, 0x00};  // silence for one row
    } else {
      m.patterns[0].at(row, 0) = {modwriter::AmigaPeriod(notes[row]), 1, 0, 0};
    }
  }
  m.patterns[0].at(8, 0) = {0, 0, 0xF, 0x00};  // and stop there

  player_test::PlayerPc pc_;
  pc_.WriteFile("scale.mod", modwriter::WriteMod(m));
  Rendered out;
  pc_.Run([&] {
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("scale.mod", 0, 1), 0);
    std::vector<platform::AudioChunk> chunks;
    pc_.gus()->DrainOutput(chunks);  // everything before the start
    StartPlayback(255, 0, 1);
    pc_.machine().Advance(platform::kNanosPerSecond);
    chunks.clear();
    pc_.gus()->DrainOutput(chunks);
    for (const platform::AudioChunk& c : chunks) {
      out.rate = c.rate;
      for (std::size_t i = 0; i < c.frames(); ++i) out.left.push_back(c.samples[2 * i]);
    }
    StopPlayback();
    FreeModule();
  });
  ASSERT_NEAR(out.rate, 44100.0, 1.0);
  ASSERT_GT(out.left.size(), 40000u);

  // 50 ticks a second at tempo 125: a tick every 25 interrupts of 800 us, the first one 26
  // interrupts in; the first row comes at the sixth tick and each row lasts six ticks. The
  // voice starts at the update pass five interrupts after the row's tick.
  const double interrupt = 0.0008;
  const double firstRow = (26 + 5 * 25 + 5) * interrupt;
  const double row = 6 * 25 * interrupt;
  EXPECT_LT(Rms(out, 0.0, firstRow - 0.002), 30.0) << "silent before the first row";
  for (int r = 0; r < 6; ++r) {
    const double from = firstRow + r * row + 0.015;
    const double to = firstRow + (r + 1) * row - 0.010;
    if (r == 4) {
      EXPECT_LT(Rms(out, from, to), 30.0) << "row 4 is silent";
      continue;
    }
    const std::uint8_t note = notes[r];
    const std::uint32_t period = NotePeriod(note & 0x0F, note >> 4, 0, PitchFactorOf(8363));
    const double expected =
        FrequencyValue(kFrequencyConstants[1], period) * 44100.0 / 1024.0 / kCycle;
    EXPECT_NEAR(MeasuredPitch(out, from, to), expected, expected * 0.005) << "row " << r;
    EXPECT_GT(Rms(out, from, to), 2000.0) << "row " << r;
  }
  // Each note starts on time: just before a row's start the previous pitch (or silence) is
  // still there, just after it the new one.
  for (int r = 1; r < 4; ++r) {
    const double start = firstRow + r * row;
    const double before = MeasuredPitch(out, start - 0.030, start - 0.002);
    const double after = MeasuredPitch(out, start + 0.008, start + 0.040);
    EXPECT_GT(after, before * 1.05) << "row " << r;
  }
}

}  // namespace
}  // namespace player
