// Speed of the player: whole renders of a four-channel MOD (emulated PC, player, card and
// resampler), the engine's interrupt work, and loading.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/player/bench_render.h"
#include "bench/player/busy_module.h"
#include "bench/player/busy_xm.h"
#include "platform/dos.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/gus/gus.h"
#include "platform/runtime.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"
#include "tools/modwriter/mod_writer.h"
#include "tools/modwriter/xm_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path WriteBusyModule(const modwriter::Module& module) {
  return player_bench::WriteBenchFile("busy.mod", modwriter::WriteMod(module));
}

fs::path WriteXmModule(const char* name, const modwriter::XmModule& m) {
  return player_bench::WriteBenchFile(name, modwriter::WriteXm(m));
}

using player_bench::RenderFile;

void RenderModule(benchmark::State& state, const modwriter::Module& module) {
  RenderFile(state, WriteBusyModule(module), "busy.mod");
}

void BM_RenderFourChannelMod(benchmark::State& state) {
  RenderModule(state, player_bench::BusyModule(4));
}
BENCHMARK(BM_RenderFourChannelMod)->Arg(60)->Unit(benchmark::kMillisecond);

// The same with an effect in every cell.
void BM_RenderFourChannelModEveryEffect(benchmark::State& state) {
  RenderModule(state, player_bench::EveryEffectModule(4));
}
BENCHMARK(BM_RenderFourChannelModEveryEffect)->Arg(60)->Unit(benchmark::kMillisecond);

// A sixteen-channel XM whose every instrument has envelopes, fade-out and auto-vibrato.
void BM_RenderSixteenChannelXm(benchmark::State& state) {
  RenderFile(state, WriteXmModule("busy.xm", player_bench::BusyXm(16)), "busy.xm");
}
BENCHMARK(BM_RenderSixteenChannelXm)->Arg(60)->Unit(benchmark::kMillisecond);

// The interrupt service's engine work per interrupt on a busy song of `state.range(0)`
// channels, averaged over ticks, ramp-downs and voice updates: with the card muted (the
// bookkeeping alone) or with the card's passes, card emulation included.
void RunEngineInterrupts(benchmark::State& state, bool withCard) {
  const int channels = static_cast<int>(state.range(0));
  const fs::path dir = WriteBusyModule(player_bench::BusyModule(channels));
  platform::EmulatedPc pc(player_bench::BenchConfig(dir));
  runtime::RunProgram(pc.dos(), {}, [&] {
    player::ResetPlayer();
    player::SetPlayerPort(player::UltrasndPort());
    if (player::LoadModule("busy.mod", 0, 0) != 0) std::abort();
    player::playback.interruptRate = 1250;
    player::ResetPlaybackState();
    player::ResetChannels(0);
    if (withCard) {
      pc.gus()->SetKeepOutput(false);
    } else {
      player::SetCardMuted(true);
    }
    for (auto _ : state) player::EngineInterrupt();
    player::SetCardMuted(false);
    player::FreeModule();
  });
}

void BM_EngineInterrupt(benchmark::State& state) {
  RunEngineInterrupts(state, false);
}
BENCHMARK(BM_EngineInterrupt)->Arg(4)->Arg(32);

void BM_EngineInterruptWithCard(benchmark::State& state) {
  RunEngineInterrupts(state, true);
}
BENCHMARK(BM_EngineInterruptWithCard)->Arg(4)->Arg(32);

void BM_LoadMod(benchmark::State& state) {
  player_bench::LoadFile(state, WriteBusyModule(player_bench::BusyModule(4)), "busy.mod");
}
BENCHMARK(BM_LoadMod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An XM of several MB: 4 MiB of 16-bit delta-coded sample data read and decoded, the looped
// part of each sample sent by DMA (1) or port writes (0).
void BM_LoadLargeXm(benchmark::State& state) {
  const fs::path dir = WriteXmModule("large.xm", player_bench::LargeXm());
  player_bench::LoadFile(state, dir, "large.xm");
  state.counters["file_MB"] = static_cast<double>(fs::file_size(dir / "large.xm")) / 1e6;
}
BENCHMARK(BM_LoadLargeXm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// --write-module=PATH writes the busy four-channel module, --write-xm=PATH the sixteen-channel
// XM, for timing other players on them.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-module=", 15) == 0) {
      player_bench::WriteBytes(argv[i] + 15, modwriter::WriteMod(player_bench::BusyModule(4)));
      return 0;
    }
    if (std::strncmp(argv[i], "--write-xm=", 11) == 0) {
      player_bench::WriteBytes(argv[i] + 11, modwriter::WriteXm(player_bench::BusyXm(16)));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
