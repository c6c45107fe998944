// Speed of the S3M path: loading a busy 16-channel S3M, and loading and rendering it whole
// (emulated PC, player, card and resampler) as krolplay --render does.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/player/bench_render.h"
#include "bench/player/busy_module.h"
#include "tools/modwriter/s3m_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 16;

std::vector<std::uint8_t> BusyS3m() {
  return modwriter::WriteS3m(modwriter::S3mFromMod(player_bench::BusyModule(kChannels)));
}

fs::path WriteBusyS3m() {
  return player_bench::WriteBenchFile("busy.s3m", BusyS3m());
}

void BM_RenderSixteenChannelS3m(benchmark::State& state) {
  player_bench::RenderFile(state, WriteBusyS3m(), "busy.s3m");
}
BENCHMARK(BM_RenderSixteenChannelS3m)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_LoadS3m(benchmark::State& state) {
  player_bench::LoadFile(state, WriteBusyS3m(), "busy.s3m");
}
BENCHMARK(BM_LoadS3m)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// --write-module=PATH writes the busy 16-channel S3M for timing other players on it.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-module=", 15) == 0) {
      player_bench::WriteBytes(argv[i] + 15, BusyS3m());
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
