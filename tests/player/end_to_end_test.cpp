// A small MOD rendered through the whole player and the emulated card: each row's note is
// heard at its pitch and at its time.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/tables.h"
#include "tests/player/rendered_sound.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

constexpr int kCycle = 32;  // sample points in one cycle of the looped sine

double MeasuredPitch(const player_test::RenderedSound& r, double from, double to) {
  return player_test::MeasuredPitch(r.left, r.rate, from, to);
}

double Rms(const player_test::RenderedSound& r, double from, double to) {
  return player_test::Rms(r.left, r.rate, from, to);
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

  const player_test::RenderedSound out = player_test::RenderModule(modwriter::WriteMod(m), 1.0);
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
