// The page's resampler: how long, how accurate and how quiet its output is, across the card's
// rate changes.
#include "host/web/page_resampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace host {
namespace {

constexpr double kPi = 3.14159265358979323846;

platform::AudioChunk Tone(int voices, int frames, double hz, double amplitude, int& phase_frame,
                          bool right_too = false) {
  platform::AudioChunk chunk;
  chunk.active_voices = voices;
  chunk.rate = 617'400.0 / voices;
  for (int i = 0; i < frames; ++i, ++phase_frame) {
    const double t = phase_frame / chunk.rate;
    const auto s = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * t)));
    chunk.samples.push_back(s);
    chunk.samples.push_back(right_too ? s : 0);
  }
  return chunk;
}

TEST(PageResamplerTest, ASineComesOutAtItsPitchWithLittleError) {
  struct Case {
    int voices;
    double out_rate;
  };
  for (const Case c : {Case{14, 48'000}, Case{14, 44'100}, Case{32, 48'000}, Case{20, 96'000}}) {
    PageResampler resampler(c.out_rate);
    std::vector<float> out;
    int frame = 0;
    const double in_rate = 617'400.0 / c.voices;
    for (int n = 0; n < 20; ++n) resampler.Push(Tone(c.voices, 1000, 1000, 16000, frame), out);
    // As many frames out as the rates say, less the window's look-ahead.
    const double expected = 20'000 * c.out_rate / in_rate;
    EXPECT_NEAR(out.size() / 2.0, expected,
                2 * c.out_rate / in_rate * PageResampler::kHalfTaps + 2);
    // Output frame j stands for input time j / out_rate: compare with the ideal sine there.
    double error = 0, signal = 0;
    for (std::size_t j = 200; j < out.size() / 2 - 200; ++j) {
      const double ideal = 16000.0 / 32768 * std::sin(2 * kPi * 1000 * (j / c.out_rate));
      error += (out[2 * j] - ideal) * (out[2 * j] - ideal);
      signal += ideal * ideal;
      EXPECT_EQ(out[2 * j + 1], 0.0f);  // the silent channel stays silent
    }
    EXPECT_GT(10 * std::log10(signal / error), 60.0) << c.voices << " voices to " << c.out_rate;
  }
}

TEST(PageResamplerTest, RateChangesKeepTheDurationAndTheLevel) {
  PageResampler resampler(48'000);
  std::vector<float> out;
  double seconds = 0;
  for (const int voices : {14, 24, 32, 14, 18}) {
    platform::AudioChunk chunk;
    chunk.active_voices = voices;
    chunk.rate = 617'400.0 / voices;
    chunk.samples.assign(2 * 4410, 8192);  // a steady level: what comes out must hold it
    seconds += 4410 / chunk.rate;
    resampler.Push(chunk, out);
  }
  EXPECT_NEAR(out.size() / 2.0, seconds * 48'000, 40);
  EXPECT_EQ(resampler.FramesOut(), out.size() / 2);
  for (std::size_t j = 40; j < out.size() / 2; ++j) {
    ASSERT_NEAR(out[2 * j], 0.25f, 1e-3f) << "frame " << j;
  }
}

TEST(PageResamplerTest, NoiseAboveTheOutputsNyquistIsKeptOut) {
  // Down from the card's top rate to a low output rate: a tone above the output's Nyquist
  // must not fold back in loud.
  PageResampler resampler(22'050);
  std::vector<float> out;
  int frame = 0;
  for (int n = 0; n < 10; ++n) resampler.Push(Tone(14, 4410, 19'000, 16000, frame, true), out);
  double power = 0;
  for (std::size_t j = 100; j < out.size(); ++j) power += out[j] * out[j];
  power /= static_cast<double>(out.size() - 100);
  const double in_power = 0.5 * (16000.0 / 32768) * (16000.0 / 32768);
  EXPECT_LT(10 * std::log10(power / in_power), -40.0);
}

}  // namespace
}  // namespace host
