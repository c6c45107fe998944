// The mixer's speed: virtual seconds of card output rendered per wall-clock second, with a given
// number of voices playing (and at least 14 active, as the card runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/gus/card_rig.h"

namespace platform {
namespace {

struct Card : CardRig {
  void Address(std::uint8_t reg, std::uint32_t position) {
    Write16(reg, static_cast<std::uint16_t>((position >> 16) & 0x1FFF));
    Write16(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint16_t>(position));
  }

  // `playing` looped voices (8- or 16-bit), optionally ramping up and down all the time.
  Card(int playing, bool sixteen_bit, bool ramping) {
    const int active = std::max(14, playing);
    Write8(0x4C, 0x00);
    Write8(0x4C, 0x01);
    Write8(0x0E, static_cast<std::uint8_t>((active - 1) | 0xC0));
    Write8(0x4C, 0x03);
    m.Out8(kBase, 0x08);
    std::uint32_t seed = 12345;
    for (std::uint32_t a = 0; a < 0x40000; ++a) {
      seed = seed * 1103515245 + 12345;
      Write16(0x43, a & 0xFFFF);
      Write8(0x44, static_cast<std::uint8_t>(a >> 16));
      m.Out8(kBase + 0x107, static_cast<std::uint8_t>(seed >> 24));
    }
    for (int v = 0; v < playing; ++v) {
      m.Out8(kBase + 0x102, static_cast<std::uint8_t>(v));
      const std::uint32_t start = static_cast<std::uint32_t>(v) * 0x1000;
      Address(0x02, start << 9);
      Address(0x04, (start + 0xF00) << 9);
      Address(0x0A, start << 9);
      Write16(0x01, static_cast<std::uint16_t>(700 + 97 * v));
      Write16(0x09, 0xE000);
      Write8(0x0C, static_cast<std::uint8_t>(v & 15));
      if (ramping) {
        Write8(0x06, 0x01);
        Write8(0x07, 0x80);
        Write8(0x08, 0xF0);
        Write8(0x0D, 0x18);  // bidirectional looping ramp
      }
      Write8(0x00, static_cast<std::uint8_t>(0x08 | (sixteen_bit ? 0x04 : 0)));
    }
  }
};

void BM_Mixer(benchmark::State& state) {
  const int playing = static_cast<int>(state.range(0));
  Card card(playing, state.range(1) != 0, state.range(2) != 0);
  std::vector<AudioChunk> chunks;
  constexpr VirtualTime kStep = 10'000'000;  // 10 ms of card time per iteration
  const std::uint64_t frames_before = card.gus.FramesRendered();
  for (auto _ : state) {
    card.m.Advance(kStep);
    chunks.clear();
    card.gus.DrainOutput(chunks);
    benchmark::DoNotOptimize(chunks.data());
  }
  const double frames = static_cast<double>(card.gus.FramesRendered() - frames_before);
  const double audio_seconds = static_cast<double>(state.iterations()) * kStep / kNanosPerSecond;
  state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
  state.counters["ns_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_voice_frame"] = benchmark::Counter(
      frames * playing, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: playing voices, 16-bit samples, ramping.
BENCHMARK(BM_Mixer)
    ->ArgNames({"voices", "16bit", "ramp"})
    ->Args({4, 0, 0})
    ->Args({14, 0, 0})
    ->Args({32, 0, 0})
    ->Args({14, 1, 0})
    ->Args({14, 0, 1})
    ->Args({32, 1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace platform
