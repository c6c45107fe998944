// The analog output stage's speed on its own, in the blocks the card renders (35 frames between
// the player's interrupts at 44,100 Hz) and in long ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gus/output_stage.h"

namespace platform::gf1 {
namespace {

void BM_OutputStage(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  OutputStage stage(true, true);
  stage.SetRate(44'100);
  std::vector<std::int16_t> samples(2 * 44'100);
  std::uint32_t noise = 1;
  for (std::int16_t& s : samples) {
    noise = noise * 1664525u + 1013904223u;
    s = static_cast<std::int16_t>(noise >> 18);
  }
  const std::vector<std::int16_t> input = samples;
  const int frames = static_cast<int>(samples.size() / 2);
  for (auto _ : state) {
    state.PauseTiming();
    samples = input;
    state.ResumeTiming();
    for (int done = 0; done < frames; done += block) {
      stage.Process(samples.data() + 2 * done, std::min(block, frames - done));
    }
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OutputStage)->ArgName("block")->Arg(35)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace platform::gf1
