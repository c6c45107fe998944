// The module writer's synthesised instruments, and the score settings that make them.
#include "tools/modwriter/sample_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/modwriter/score.h"

namespace modwriter {
namespace {

// Amplitude of `cycles` whole cycles over data[from, from + n).
double Bin(const std::vector<std::int8_t>& data, std::size_t from, std::size_t n, int cycles) {
  const double pi = std::acos(-1.0);
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; ++i) {
    re += data[from + i] * std::cos(2 * pi * cycles * i / n);
    im += data[from + i] * std::sin(2 * pi * cycles * i / n);
  }
  return 2 * std::hypot(re, im) / n;
}

int Peak(const std::vector<std::int8_t>& data, std::size_t from, std::size_t n) {
  int peak = 0;
  for (std::size_t i = from; i < from + n && i < data.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(data[i])));
  }
  return peak;
}

SynthRecipe Sine(int cycle) {
  SynthRecipe s;
  s.tone.shape = ToneShape::kSine;
  s.tone.cycle = cycle;
  s.loop = true;
  return s;
}

TEST(SampleSynthTest, AChordLoopHoldsWholeCyclesOfEveryNoteInPureRatios) {
  // 0, 4, 7: 4:5:6, so one loop holds 4 cycles of the root in 4 * 32 bytes.
  SynthRecipe recipe = Sine(32);
  recipe.tone.notes = {0, 4, 7};
  recipe.amplitude = 120;
  const SynthSample s = Synthesize(recipe);
  ASSERT_EQ(TonePeriod(recipe.tone), 128);
  EXPECT_EQ(s.loopLength, 128u);
  EXPECT_EQ(s.loopStart + s.loopLength, s.data.size());
  EXPECT_EQ(Peak(s.data, 0, s.data.size()), 120);
  const double note = Bin(s.data, s.loopStart, 128, 4);
  for (int cycles : {5, 6}) EXPECT_NEAR(Bin(s.data, s.loopStart, 128, cycles), note, 2);
  for (int cycles : {1, 2, 3, 7, 8, 10, 12}) {
    EXPECT_LT(Bin(s.data, s.loopStart, 128, cycles), 2) << cycles;
  }
}

TEST(SampleSynthTest, ShapesAreBandLimitedSumsOfTheirHarmonics) {
  struct Case {
    ToneShape shape;
    int harmonics;
    std::vector<double> expected;  // relative amplitude of harmonics 1..6
  };
  for (const Case& c : {
           Case{ToneShape::kSaw, 3, {1, 1.0 / 2, 1.0 / 3, 0, 0, 0}},
           Case{ToneShape::kSquare, 0, {1, 0, 1.0 / 3, 0, 1.0 / 5, 0}},
           Case{ToneShape::kTriangle, 0, {1, 0, 1.0 / 9, 0, 1.0 / 25, 0}},
       }) {
    SynthRecipe recipe = Sine(64);
    recipe.tone.shape = c.shape;
    recipe.tone.harmonics = c.harmonics;
    const SynthSample s = Synthesize(recipe);
    ASSERT_EQ(s.loopLength, 64u);
    const double root = Bin(s.data, s.loopStart, 64, 1);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_NEAR(Bin(s.data, s.loopStart, 64, k) / root, c.expected[k - 1], 0.02)
          << static_cast<int>(c.shape) << " harmonic " << k;
    }
  }
  // Nothing at or above half the rate: a cycle of 8 bytes holds harmonics 1 to 3 only.
  SynthRecipe recipe = Sine(8);
  recipe.tone.shape = ToneShape::kSaw;
  const SynthSample s = Synthesize(recipe);
  EXPECT_NEAR(Bin(s.data, s.loopStart, 8, 4), 0, 1);
}

TEST(SampleSynthTest, ChorusBeatsSlowlyAndKeepsTheLoopWhole) {
  SynthRecipe recipe = Sine(32);
  recipe.tone.chorus = 10;
  const SynthSample s = Synthesize(recipe);
  ASSERT_EQ(s.loopLength, 320u);
  // Ten cycles of the note and eleven of its copy, equally loud.
  EXPECT_NEAR(Bin(s.data, s.loopStart, 320, 10), Bin(s.data, s.loopStart, 320, 11), 2);
  EXPECT_GT(Bin(s.data, s.loopStart, 320, 10), 40);
  // The loop's end runs into its start as smoothly as any two neighbours inside it.
  int largestStep = 0;
  for (std::size_t i = s.loopStart + 1; i < s.data.size(); ++i) {
    largestStep = std::max(largestStep, std::abs(s.data[i] - s.data[i - 1]));
  }
  EXPECT_LE(std::abs(s.data[s.loopStart] - s.data.back()), largestStep);
}

TEST(SampleSynthTest, EnvelopeRisesFallsAndHoldsItsLevelInTheLoop) {
  // 8000 Hz: one ms is 8 bytes.
  SynthRecipe recipe = Sine(32);
  recipe.rate = 8000;
  recipe.loop = false;
  recipe.length = 4000;
  recipe.envelope = {.attackMs = 20, .halfLifeMs = 100, .sustain = 0.25};
  const SynthSample s = Synthesize(recipe);
  EXPECT_LE(Peak(s.data, 0, 32), Peak(s.data, 160, 32) / 4);  // the first cycle is quiet
  const int top = Peak(s.data, 160, 32);                      // the attack ends at 160
  // 100 ms later the level above the sustain has halved: 0.25 + 0.75 / 2.
  EXPECT_NEAR(Peak(s.data, 160 + 800, 32), top * 0.625, 3);
  EXPECT_NEAR(Peak(s.data, 160 + 1600, 32), top * 0.4375, 3);  // and halved again

  // A looped tone begins its loop after the attack, however short the sample was asked to be.
  recipe.loop = true;
  recipe.length = 32;
  const SynthSample looped = Synthesize(recipe);
  EXPECT_GE(looped.loopStart, 160u);
  EXPECT_EQ(looped.loopStart % 32, 0u);
  EXPECT_EQ(looped.loopStart + looped.loopLength, looped.data.size());

  // The loop repeats the level reached where it starts: each half cycle mirrors the other
  // although the level was falling fast (5 ms) up to there.
  SynthRecipe fall = Sine(32);
  fall.rate = 8000;
  fall.length = 96;
  fall.envelope.halfLifeMs = 5;
  const SynthSample f = Synthesize(fall);
  ASSERT_EQ(f.loopStart, 64u);
  EXPECT_GT(Peak(f.data, 64, 32), 20);
  for (int i = 0; i < 16; ++i) {
    EXPECT_LE(std::abs(f.data[64 + i] + f.data[64 + i + 16]), 1) << i;
  }

  // Damping: the upper harmonics of a plucked saw are gone long before the root.
  SynthRecipe pluck = Sine(64);
  pluck.tone.shape = ToneShape::kSaw;
  pluck.loop = false;
  pluck.rate = 8000;
  pluck.length = 8000;
  pluck.envelope.halfLifeMs = 200;
  pluck.tone.damping = 2;
  const SynthSample p = Synthesize(pluck);
  const double early = Bin(p.data, 64, 64, 4) / Bin(p.data, 64, 64, 1);
  const double late = Bin(p.data, 6400, 64, 4) / Bin(p.data, 6400, 64, 1);
  EXPECT_LT(late, early / 8);
}

TEST(SampleSynthTest, KickSweepsDownAndNoiseTakesItsColour) {
  SynthRecipe kick;
  kick.kind = SynthKind::kKick;
  kick.rate = 16000;
  kick.length = 4000;
  kick.kick = {.fromHz = 400, .toHz = 50, .sweepMs = 10};
  kick.envelope.halfLifeMs = 500;
  const SynthSample k = Synthesize(kick);
  EXPECT_EQ(k.loopLength, 0u);
  EXPECT_EQ(k.data.back(), 0);  // it ends on silence
  std::vector<std::size_t> rising;
  for (std::size_t i = 1; i < k.data.size(); ++i) {
    if (k.data[i - 1] < 0 && k.data[i] >= 0) rising.push_back(i);
  }
  ASSERT_GE(rising.size(), 4u);
  EXPECT_LT(rising[1] - rising[0], 60u);                            // near 400 Hz: 40 bytes
  EXPECT_NEAR(rising.back() - rising[rising.size() - 2], 320, 20);  // 50 Hz

  // Bright noise changes faster from byte to byte than white, white faster than dark.
  auto roughness = [](NoiseColour colour) {
    SynthRecipe n;
    n.kind = SynthKind::kNoise;
    n.length = 4000;
    n.noise.colour = colour;
    const SynthSample s = Synthesize(n);
    double sum = 0, level = 0;
    for (std::size_t i = 1; i < s.data.size(); ++i) {
      sum += std::abs(s.data[i] - s.data[i - 1]);
      level += std::abs(s.data[i]);
    }
    return sum / level;
  };
  EXPECT_GT(roughness(NoiseColour::kBright), 1.1 * roughness(NoiseColour::kWhite));
  EXPECT_GT(roughness(NoiseColour::kWhite), 1.2 * roughness(NoiseColour::kDark));

  // A body tone of 200 Hz at 8000 Hz: 40 bytes a cycle, far above the noise there.
  SynthRecipe snare;
  snare.kind = SynthKind::kNoise;
  snare.rate = 8000;
  snare.length = 4000;
  snare.noise = {.colour = NoiseColour::kBright, .toneHz = 200, .toneLevel = 0.5};
  const SynthSample s = Synthesize(snare);
  EXPECT_GT(Bin(s.data, 0, 3200, 80), 4 * Bin(s.data, 0, 3200, 81));
}

TEST(SampleSynthTest, RefusesWhatNoSampleCanHold) {
  struct Case {
    const char* what;
    SynthRecipe recipe;
  };
  std::vector<Case> cases;
  SynthRecipe high = Sine(32);
  high.tone.notes = {0, 37};
  cases.push_back({"a note above three octaves", high});
  SynthRecipe odd = Sine(33);
  cases.push_back({"an odd cycle", odd});
  SynthRecipe shrill = Sine(8);
  shrill.tone.notes = {0, 24};  // four times the root: at half the rate of an 8-byte cycle
  cases.push_back({"a note at half the rate", shrill});
  SynthRecipe longLoop = Sine(64);
  longLoop.tone.notes = {0, 3, 4};
  longLoop.tone.chorus = 100;  // 64 * 20 * 100 bytes
  cases.push_back({"a loop period beyond 64 KB", longLoop});
  SynthRecipe loopedKick;
  loopedKick.kind = SynthKind::kKick;
  loopedKick.loop = true;
  cases.push_back({"a looped kick", loopedKick});
  SynthRecipe loud = Sine(32);
  loud.amplitude = 128;
  cases.push_back({"an amplitude above 127", loud});
  for (const Case& c : cases) {
    EXPECT_THROW(Synthesize(c.recipe), std::invalid_argument) << c.what;
  }
}

TEST(ScoreSynthTest, SampleSettingsMakeTheSynthesisedInstruments) {
  const Module m = CompileScore(R"(
title synth
orders 0
sample 1 name=Pad wave=tone shape=sine cycle=32 notes=0,4,7 loop=yes length=100
sample 2 name=Kick wave=kick from=150 to=50 sweep=20 halflife=60 length=3000
sample 3 name=Slow wave=noise halflife=10 length=2000
sample 4 name=Fast wave=noise halflife=10 at=C-5 length=2000
sample 5 name=Plain wave=square length=8 amplitude=50 loop=yes
pattern 0
0: C#4 01 ... | D#3 02 C20  # a comment after the cells
)");
  ASSERT_EQ(m.samples.size(), 5u);
  EXPECT_EQ(m.samples[0].loopLength, 128u);
  EXPECT_EQ(m.samples[0].loopStart + m.samples[0].loopLength, m.samples[0].data.size());
  EXPECT_EQ(m.samples[1].data.size(), 3000u);
  EXPECT_EQ(m.samples[1].loopLength, 0u);
  // at=C-5 doubles the rate, so the same 10 ms take twice the bytes.
  const auto& slow = m.samples[2].data;
  const auto& fast = m.samples[3].data;
  EXPECT_LT(Peak(slow, 400, 40), Peak(fast, 400, 40) / 2);
  // The plain waves are as they always were.
  EXPECT_EQ(m.samples[4].data, (std::vector<std::int8_t>{50, 50, 50, 50, -50, -50, -50, -50}));
  EXPECT_EQ(m.samples[4].loopLength, 8u);
  // A sharp is a note, not the start of a comment.
  EXPECT_EQ(m.patterns[0].at(0, 0).period, AmigaPeriod(0x41));
  EXPECT_EQ(m.patterns[0].at(0, 1).period, AmigaPeriod(0x33));
  EXPECT_EQ(m.patterns[0].at(0, 1).effect, 0xC);
}

TEST(ScoreSynthTest, BadSampleSettingsNameTheirLine) {
  struct Case {
    const char* sample;
    const char* message;
  };
  for (const Case& c : {
           Case{"wave=square halflife=20", "halflife= does not apply to wave=square"},
           Case{"wave=kick notes=0,4", "notes= does not apply to wave=kick"},
           Case{"wave=tone shape=wobble", "unknown shape: wobble"},
           Case{"wave=noise colour=pink", "unknown colour: pink"},
           Case{"wave=tone notes=0,4,x", "not a number: x"},
           Case{"wave=tone at=H-4", "not a note: H-4"},
           Case{"wave=tone cycle=31", "cycle is an even number"},
           Case{"wave=kick loop=yes", "only tones loop"},
       }) {
    try {
      CompileScore(std::string("orders 0\nsample 1 ") + c.sample + "\n");
      ADD_FAILURE() << c.sample << " compiled";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("line 2: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace modwriter
