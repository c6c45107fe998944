// The output stage with both filters in: their one pass against the two filters one after the
// other, saturation at full scale, and rate changes on the way.
#include "platform/gus/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace platform::gf1 {
namespace {

constexpr double kRate = 44'100;

TEST(OutputStage, BothFiltersInOnePassMatchThemOneAfterTheOther) {
  // Noise over a square wave: treble for the low-pass, steps for the coupling.
  std::vector<std::int16_t> both(2 * 44'100);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < both.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const int square = (i / 2 / 300) % 2 ? 12'000 : -12'000;
    both[i] = static_cast<std::int16_t>(square + static_cast<int>(noise >> 20) - 2048);
  }
  std::vector<std::int16_t> apart = both;
  OutputStage stage(true, true), lowpass(true, false), coupling(false, true);
  for (OutputStage* s : {&stage, &lowpass, &coupling}) s->SetRate(kRate);
  // Pieces of uneven length, as the card's blocks come.
  for (int done = 0, piece = 1; done < 44'100; done += piece, piece = piece * 7 % 1000 + 1) {
    const int n = std::min(piece, 44'100 - done);
    stage.Process(both.data() + 2 * done, n);
    lowpass.Process(apart.data() + 2 * done, n);
    coupling.Process(apart.data() + 2 * done, n);
  }
  // Apart, the low-pass's output is rounded to whole steps before the coupling takes it.
  int differ = 0;
  for (std::size_t i = 0; i < both.size(); ++i) {
    ASSERT_LE(std::abs(both[i] - apart[i]), 1) << "sample " << i;
    differ += both[i] != apart[i];
  }
  EXPECT_LT(differ, static_cast<int>(both.size()) / 2);
}

TEST(OutputStage, FullScaleStepsSaturateAndHeldLevelsDieAway) {
  OutputStage stage(true, true);
  stage.SetRate(kRate);
  // From full scale down to the bottom: the coupling's step is twice the range.
  std::vector<std::int16_t> samples(2 * 22'050, 32767);
  stage.Process(samples.data(), 22'050);
  EXPECT_LE(std::abs(samples[samples.size() - 2]), 1);
  std::vector<std::int16_t> down(2 * 22'050, -32768);
  stage.Process(down.data(), 22'050);
  EXPECT_EQ(down[2 * 20], -32768);  // once the low-pass has followed, clipped, not wrapped
  EXPECT_EQ(down[2 * 20 + 1], -32768);
  for (std::int16_t s : down) EXPECT_LE(s, 1);
  EXPECT_LE(std::abs(down[down.size() - 1]), 1);
}

TEST(OutputStage, RateChangesCarryTheStateOver) {
  // A held level and a slow sine, across the card's rates for 14 to 32 voices: no click.
  OutputStage stage(true, true);
  double phase = 0;
  int last = 0;
  bool first = true;
  for (const int voices : {14, 20, 32, 14}) {
    const double rate = 617'400.0 / voices;
    stage.SetRate(rate);
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(rate / 4));
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
      const auto s = static_cast<std::int16_t>(std::lround(10'000 * std::sin(phase)));
      samples[2 * i] = s;
      samples[2 * i + 1] = 5'000;
      phase += 2 * std::numbers::pi * 100 / rate;
    }
    stage.Process(samples.data(), static_cast<int>(samples.size() / 2));
    // 100 Hz at 10,000 moves by at most 326 a frame at the lowest of these rates, and the
    // low-pass rings a little as its coefficients change (lost state would jump by thousands);
    // the held side has died away within the first quarter second and stays silent.
    if (!first) {
      EXPECT_LE(std::abs(samples[0] - last), 400) << voices << " voices";
      for (std::size_t i = 1; i < samples.size(); i += 2) ASSERT_LE(std::abs(samples[i]), 3);
    }
    for (std::size_t i = 2; i < samples.size(); i += 2) {
      ASSERT_LE(std::abs(samples[i] - samples[i - 2]), 400) << voices << " voices";
    }
    last = samples[samples.size() - 2];
    first = false;
  }
}

}  // namespace
}  // namespace platform::gf1
