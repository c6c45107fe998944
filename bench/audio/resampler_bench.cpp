// The resampler's cost: 100 s of stereo music-like signal converted from the card's rate to a
// sink's, in the card's block sizes, as AudioPath does when krolplay renders.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "host/audio/resampler.h"

namespace host {
namespace {

constexpr double kSeconds = 100;
// About what the card hands over between two video frames at 70 Hz.
constexpr std::size_t kBlockFrames = 630;

// A few detuned tones and a little noise: every tap of the filter sees nonzero input.
std::vector<std::int16_t> Music(double rate) {
  const auto frames = static_cast<std::size_t>(rate * kSeconds);
  std::vector<std::int16_t> samples(2 * frames);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    noise = noise * 1'664'525u + 1'013'904'223u;
    const double n = static_cast<double>(static_cast<std::int32_t>(noise)) / 2'147'483'648.0;
    const double v = 6'000 * std::sin(2 * std::numbers::pi * 220 * t) +
                     4'000 * std::sin(2 * std::numbers::pi * 1'337 * t) +
                     2'000 * std::sin(2 * std::numbers::pi * 7'919 * t) + 500 * n;
    samples[2 * i] = static_cast<std::int16_t>(std::lround(v));
    samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(-0.7 * v));
  }
  return samples;
}

void BM_Resample100Seconds(benchmark::State& state, double in_rate, double out_rate) {
  const std::vector<std::int16_t> input = Music(in_rate);
  const std::size_t frames = input.size() / 2;
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(2 * (frames * out_rate / in_rate + 1'024)));
  for (auto _ : state) {
    out.clear();
    Resampler resampler(in_rate, out_rate);
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
      const std::size_t count = std::min(kBlockFrames, frames - at);
      resampler.Process(input.data() + 2 * at, count, out);
    }
    resampler.Flush(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["out_frames"] = static_cast<double>(out.size() / 2);
}

BENCHMARK_CAPTURE(BM_Resample100Seconds, 44100_to_48000, 44'100, 48'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample100Seconds, 38587_5_to_44100, 38'587.5, 44'100)
    ->Unit(benchmark::kMillisecond);
// The card at 32 voices: 2,560 phases.
BENCHMARK_CAPTURE(BM_Resample100Seconds, 19293_75_to_48000, 19'293.75, 48'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample100Seconds, 44100_to_22050, 44'100, 22'050)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace host
