// Speed of the S3M path: loading a busy 16-channel S3M, and loading and rendering it whole
// (emulated PC, player, card and resampler) as krolplay --render does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>

#include "bench/player/bench_render.h"
#include "bench/player/busy_module.h"
#include "host/audio/audio_path.h"
#include "host/audio/memory_sink.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/gus/gus.h"
#include "platform/runtime.h"
#include "player/api/player.h"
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

platform::MachineConfig Config(const fs::path& dir) {
  return player_bench::BenchConfig(dir);
}

void BM_RenderSixteenChannelS3m(benchmark::State& state) {
  player_bench::RenderFile(state, WriteBusyS3m(), "busy.s3m");
}
BENCHMARK(BM_RenderSixteenChannelS3m)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_LoadS3m(benchmark::State& state) {
  const fs::path dir = WriteBusyS3m();
  const auto useDma = static_cast<std::uint8_t>(state.range(0));
  platform::EmulatedPc pc(Config(dir));
  runtime::RunProgram(pc.dos(), {}, [&] {
    player::ResetPlayer();
    player::SetPlayerDma(player::UltrasndDma());
    player::SetPlayerPort(player::UltrasndPort());
    for (auto _ : state) {
      if (player::LoadModule("busy.s3m", 0, useDma) != 0) std::abort();
      player::FreeModule();
    }
  });
}
BENCHMARK(BM_LoadS3m)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// --write-module=PATH writes the busy 16-channel S3M for timing other players on it.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-module=", 15) == 0) {
      const std::vector<std::uint8_t> bytes = BusyS3m();
      std::ofstream(argv[i] + 15, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
