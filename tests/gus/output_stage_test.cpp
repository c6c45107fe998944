// The output stage with both filters in: their one pass against the two filters one after the
// other, its blocks of four frames against the plain frame-by-frame recursion, its paths against
// each other, the mix taken in as the DAC takes it, saturation at full scale, and rate changes
// on the way.
#include "platform/gus/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/gus/voice_mixer.h"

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

// The frame-by-frame recursion in plain double precision, the way the stage is defined.
struct PlainStage {
  bool lowpass, coupling;
  double b, a, g, p;
  double x1[2] = {0, 0}, l1[2] = {0, 0}, y1[2] = {0, 0};
  PlainStage(bool lp, bool cp, double rate) : lowpass(lp), coupling(cp) {
    const double k = std::tan(std::numbers::pi * kAnalogCornerHz / rate);
    b = k / (1 + k);
    a = (1 - k) / (1 + k);
    const double c = std::tan(std::numbers::pi * kCouplingCornerHz / rate);
    g = 1 / (1 + c);
    p = (1 - c) / (1 + c);
  }
  void Process(std::int16_t* samples, std::size_t frames) {
    for (std::size_t i = 0; i < 2 * frames; ++i) {
      const int side = static_cast<int>(i % 2);
      const double x = samples[i];
      double l = x;
      if (lowpass) {
        l = b * (x + x1[side]) + a * l1[side];
        x1[side] = x;
      }
      double y = l;
      if (coupling) {
        y = g * (l - l1[side]) + p * y1[side];
        y1[side] = y;
      }
      l1[side] = l;
      samples[i] = static_cast<std::int16_t>(std::lrint(std::clamp(y, -32768.0, 32767.0)));
    }
  }
};

TEST(OutputStage, BlocksOfFourFramesFollowTheFrameByFrameRecursion) {
  // Noise, full-scale steps and held levels, cut into pieces of every length the card makes.
  constexpr std::size_t kFrames = 200'000;
  std::vector<std::int16_t> input(2 * kFrames);
  std::uint32_t noise = 7;
  for (std::size_t i = 0; i < input.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const std::size_t frame = i / 2;
    int v = static_cast<int>(noise >> 16) - 32768;
    if ((frame / 5000) % 3 == 1) v = (frame / 700) % 2 ? 32767 : -32768;
    if ((frame / 5000) % 3 == 2) v = (frame / 2500) % 2 ? 1234 : 0;
    input[i] = static_cast<std::int16_t>(v);
  }
  struct Case {
    bool lowpass, coupling;
    int piece;  // 0: random lengths 1..300
  };
  for (const Case c : {Case{true, true, 0}, Case{true, false, 0}, Case{false, true, 0},
                       Case{true, true, 1}, Case{true, true, 3}, Case{true, true, 65'536}}) {
    SCOPED_TRACE(::testing::Message() << c.lowpass << c.coupling << " pieces " << c.piece);
    std::vector<std::int16_t> fast = input, plain = input;
    OutputStage stage(c.lowpass, c.coupling);
    PlainStage reference(c.lowpass, c.coupling, kRate);
    stage.SetRate(kRate);
    std::uint32_t lengths = 1;
    for (std::size_t done = 0; done < kFrames;) {
      lengths = lengths * 1103515245u + 12345u;
      const std::size_t piece = c.piece ? c.piece : 1 + (lengths >> 16) % 300;
      const std::size_t n = std::min(piece, kFrames - done);
      stage.Process(fast.data() + 2 * done, static_cast<int>(n));
      reference.Process(plain.data() + 2 * done, n);
      done += n;
    }
    int differ = 0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      ASSERT_LE(std::abs(fast[i] - plain[i]), 1) << "sample " << i;
      differ += fast[i] != plain[i];
    }
    // Rounding apart by a few units in the last place only shows where the exact value sits
    // on a half step.
    EXPECT_LE(differ, 4);
  }
}

TEST(OutputStage, EveryPathGivesTheSameBits) {
  constexpr int kFrames = 50'000;
  std::vector<std::int16_t> input(2 * kFrames);
  std::uint32_t noise = 3;
  for (std::size_t i = 0; i < input.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    input[i] = static_cast<std::int16_t>((i / 2 / 4000) % 2 ? noise >> 16 : (noise >> 24) - 128);
  }
  for (const OutputPath path : {OutputPath::kAvx, OutputPath::kAvx512}) {
    if (!OutputPathAvailable(path)) continue;
    for (const auto& [lowpass, coupling] : {std::pair{true, true}, {true, false}, {false, true}}) {
      SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path) << " low-pass "
                                        << lowpass << " coupling " << coupling);
      std::vector<std::int16_t> pairs = input, wide = input;
      OutputStage one(lowpass, coupling), other(lowpass, coupling);
      one.UsePath(OutputPath::kPairs);
      other.UsePath(path);
      std::uint32_t lengths = 5;
      for (int done = 0; done < kFrames;) {
        if (done % 7 == 0) {  // now and then a rate change on the way
          const double rate = 617'400.0 / (14 + done % 19);
          one.SetRate(rate);
          other.SetRate(rate);
        }
        lengths = lengths * 1103515245u + 12345u;
        const int n = std::min(1 + static_cast<int>((lengths >> 16) % 300), kFrames - done);
        one.Process(pairs.data() + 2 * done, n);
        other.Process(wide.data() + 2 * done, n);
        done += n;
      }
      ASSERT_EQ(pairs, wide);
    }
  }
}

TEST(OutputStage, TheMixGoesInAsTheDacTakesIt) {
  // Mix values in and far beyond 16 bits of whole steps, through every path and filter choice,
  // against the same values saturated to 16 bits first and filtered as samples.
  constexpr int kFrames = 20'000;
  std::vector<std::int32_t> mix(2 * kFrames);
  std::uint32_t noise = 11;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const int scale = (i / 2 / 3000) % 3;  // quiet, full scale, far past it
    mix[i] = static_cast<std::int32_t>(noise) >> (scale == 0 ? 16 : scale == 1 ? 8 : 4);
  }
  std::vector<std::int16_t> input(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    input[i] = static_cast<std::int16_t>(std::clamp(mix[i] >> kMixFractionBits, -32768, 32767));
  }
  for (const OutputPath path : {OutputPath::kPairs, OutputPath::kAvx, OutputPath::kAvx512}) {
    if (!OutputPathAvailable(path)) continue;
    for (const auto& [lowpass, coupling] :
         {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
      SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path) << " low-pass "
                                        << lowpass << " coupling " << coupling);
      std::vector<std::int16_t> samples = input, out(input.size(), 0x5555);
      OutputStage from_samples(lowpass, coupling), from_mix(lowpass, coupling);
      from_samples.UsePath(path);
      from_mix.UsePath(path);
      from_samples.SetRate(kRate);
      from_mix.SetRate(kRate);
      std::uint32_t lengths = 9;
      for (int done = 0; done < kFrames;) {
        lengths = lengths * 1103515245u + 12345u;
        const int n = std::min(1 + static_cast<int>((lengths >> 16) % 300), kFrames - done);
        from_samples.Process(samples.data() + 2 * done, n);
        from_mix.ProcessMix(mix.data() + 2 * done, out.data() + 2 * done, n);
        done += n;
      }
      ASSERT_EQ(out, samples);
    }
  }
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
