// Speed of the S3M path: loading a busy 16-channel S3M, and loading and rendering it whole
// (emulated PC, player, card and resampler) as krolplay --render does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>

#include "bench/player/busy_module.h"
#include "host/audio/audio_path.h"
#include "host/audio/memory_sink.h"
#include "platform/gus/gus.h"
#include "platform/emulated_pc/emulated_pc.h"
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
  const fs::path dir = fs::temp_directory_path() / "krol-s3m-bench";
  fs::create_directories(dir);
  const std::vector<std::uint8_t> bytes = BusyS3m();
  std::ofstream(dir / "busy.s3m", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return dir;
}

platform::MachineConfig Config(const fs::path& dir) {
  platform::MachineConfig config;
  config.dos_directory = dir;
  config.environment = {"ULTRASND=220,1,1,11,5"};
  config.mouse_driver = false;
  return config;
}

void BM_RenderSixteenChannelS3m(benchmark::State& state) {
  const fs::path dir = WriteBusyS3m();
  const double seconds = static_cast<double>(state.range(0));
  for (auto _ : state) {
    platform::EmulatedPc pc(Config(dir));
    host::MemorySink sink(44100);
    host::AudioPath path(sink);
    runtime::RunProgram(pc.dos(), {}, [&] {
      player::ResetPlayer();
      player::SetPlayerIrq(player::UltrasndIrq());
      player::SetPlayerDma(player::UltrasndDma());
      player::SetPlayerPort(player::UltrasndPort());
      if (player::LoadModule("busy.s3m", 0, 1) != 0) std::abort();
      player::StartPlayback(255, 0, 1);
      std::vector<platform::AudioChunk> chunks;
      const auto step = platform::kNanosPerSecond / 50;
      for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
        pc.machine().Advance(step);
        chunks.clear();
        pc.gus()->DrainOutput(chunks);
        path.Push(chunks);
      }
      path.Finish();
      player::StopPlayback();
      player::FreeModule();
    });
    benchmark::DoNotOptimize(sink.frames());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
