// The analog output stage's speed on its own, on each of its paths, from 16-bit samples and
// from the card's 32-bit mix, in the blocks the card renders (35 frames between the player's
// interrupts at 44,100 Hz) and in long ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gus/output_stage.h"
#include "platform/gus/voice_mixer.h"

namespace platform::gf1 {
namespace {

constexpr int kFrames = 44'100;

std::vector<std::int16_t> Noise() {
  std::vector<std::int16_t> samples(2 * kFrames);
  std::uint32_t noise = 1;
  for (std::int16_t& s : samples) {
    noise = noise * 1664525u + 1013904223u;
    s = static_cast<std::int16_t>(noise >> 18);
  }
  return samples;
}

void SetCounters(benchmark::State& state) {
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both filters at 44,100 Hz on the path of the benchmark's first argument; none where the
// processor lacks it (the benchmark is then skipped).
std::optional<OutputStage> StageOnPath(benchmark::State& state) {
  const auto path = static_cast<OutputPath>(state.range(0));
  if (!OutputPathAvailable(path)) {
    state.SkipWithError("path not available on this processor");
    return std::nullopt;
  }
  std::optional<OutputStage> stage(std::in_place, true, true);
  stage->UsePath(path);
  stage->SetRate(44'100);
  return stage;
}

// Args: the path (OutputPath's value), the block length.
void BM_OutputStage(benchmark::State& state) {
  std::optional<OutputStage> stage = StageOnPath(state);
  if (!stage) return;
  const int block = static_cast<int>(state.range(1));
  const std::vector<std::int16_t> input = Noise();
  std::vector<std::int16_t> samples = input;
  for (auto _ : state) {
    state.PauseTiming();
    samples = input;
    state.ResumeTiming();
    for (int done = 0; done < kFrames; done += block) {
      stage->Process(samples.data() + 2 * done, std::min(block, kFrames - done));
    }
    benchmark::DoNotOptimize(samples.data());
  }
  SetCounters(state);
}

// As the card runs it: the mix in, the samples out.
void BM_OutputStageFromMix(benchmark::State& state) {
  std::optional<OutputStage> stage = StageOnPath(state);
  if (!stage) return;
  const int block = static_cast<int>(state.range(1));
  const std::vector<std::int16_t> noise = Noise();
  std::vector<std::int32_t> mix(noise.size());
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = noise[i] * (1 << kMixFractionBits);
  std::vector<std::int16_t> out(noise.size());
  for (auto _ : state) {
    for (int done = 0; done < kFrames; done += block) {
      stage->ProcessMix(mix.data() + 2 * done, out.data() + 2 * done,
                        std::min(block, kFrames - done));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state);
}

void Paths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"path", "block"});
  for (const OutputPath path : {OutputPath::kPairs, OutputPath::kAvx, OutputPath::kAvx512}) {
    for (const int block : {35, 256}) b->Args({static_cast<int>(path), block});
  }
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_OutputStage)->Apply(Paths);
BENCHMARK(BM_OutputStageFromMix)->Apply(Paths);

}  // namespace
}  // namespace platform::gf1
