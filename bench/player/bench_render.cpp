/*
 * Times the player inside an emulated PC, either rendering a module to memory or only loading it.
 * The module goes to a scratch directory that serves as the machine's DOS directory, so the player
 * opens it by bare file name. Rendering builds a new machine and audio path for each iteration,
 * while loading reuses one machine.
 */
#include "bench/player/bench_render.h"

#include <cstdlib>
#include <fstream>

#include "host/audio/audio_path.h"
#include "host/audio/memory_sink.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/gus/gus.h"
#include "platform/runtime.h"
#include "player/api/player.h"

namespace player_bench {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the player opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

fs::path WriteBenchFile(const char* file, const std::vector<std::uint8_t>& bytes) {
  const fs::path dir = fs::temp_directory_path() / "krol-player-bench";
  fs::create_directories(dir);
  WriteBytes(dir / file, bytes);
  return dir;
}

platform::MachineConfig BenchConfig(const fs::path& dir) {
  platform::MachineConfig config;
  config.dos_directory = dir;
  config.environment = {"ULTRASND=220,1,1,11,5"};
  config.mouse_driver = false;
  return config;
}

void RenderFile(benchmark::State& state, const fs::path& dir, const char* file) {
  const double seconds = static_cast<double>(state.range(0));
  for (auto _ : state) {
    platform::EmulatedPc pc(BenchConfig(dir));
    host::MemorySink sink(44100);
    host::AudioPath path(sink);
    runtime::RunProgram(pc.dos(), {}, [&] {
      player::ResetPlayer();
      player::SetPlayerIrq(player::UltrasndIrq());
      player::SetPlayerDma(player::UltrasndDma());
      player::SetPlayerPort(player::UltrasndPort());
      if (player::LoadModule(file, 0, 1) != 0) std::abort();
      player::StartPlayback(255, 0, 1);
      std::vector<platform::AudioChunk> chunks;
      const auto step = platform::kNanosPerSecond / 50;
      // Fifty steps make one virtual second, so an argument of 60 runs 3000 steps.
      for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
        pc.machine().Advance(step);
        chunks.clear();
        pc.gus()->DrainOutput(chunks);
        path.Push(chunks);
      }
      // Follows the last push; playback then stops before its module is freed.
      path.Finish();
      player::StopPlayback();
      player::FreeModule();
    });
    benchmark::DoNotOptimize(sink.frames());
  }
  // The rate divides by measured time, setup and loading included: three 60-second renders in 1.5
  // seconds give 120.
  state.counters["x_realtime"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void LoadFile(benchmark::State& state, const fs::path& dir, const char* file) {
  const auto useDma = static_cast<std::uint8_t>(state.range(0));
  platform::EmulatedPc pc(BenchConfig(dir));
  runtime::RunProgram(pc.dos(), {}, [&] {
    player::ResetPlayer();
    player::SetPlayerDma(player::UltrasndDma());
    player::SetPlayerPort(player::UltrasndPort());
    // Looping inside the program keeps machine construction and player reset out of the timing.
    for (auto _ : state) {
      if (player::LoadModule(file, 0, useDma) != 0) std::abort();
      player::FreeModule();
    }
  });
}

}  // namespace player_bench
