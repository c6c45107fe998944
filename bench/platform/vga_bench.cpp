// Speed of the emulated VGA where the program leans on it: the idle loop that polls input
// status 1 for the retrace, the conversion of a frame for the host, and planar writes.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace platform {
namespace {

struct BenchPc {
  Machine m;
  Pic pic{m};
  Pit pit{m, pic};
  Vga vga{m};
  Bios bios{m, pic, vga};
  BenchPc() {
    Regs r;
    r.ax = 0x000E;
    m.Int(0x10, r);
    m.Out16(0x3D4, 0x0009);
    vga.SetRetraceHook([](std::uint64_t) {});
  }
};

// A program that does nothing but wait for retraces, with the BIOS timer tick running.
// "virtual_per_cpu" is virtual seconds per second of host CPU time.
void BM_RetracePollingIdleLoop(benchmark::State& state) {
  BenchPc pc;
  const VirtualTime start = pc.m.Now();
  for (auto _ : state) {
    for (int frame = 0; frame < 70; ++frame) {
      while (!(pc.m.In8(0x3DA) & 0x08)) {
      }
      while (pc.m.In8(0x3DA) & 0x08) {
      }
    }
  }
  const double virtual_seconds =
      static_cast<double>(pc.m.Now() - start) / static_cast<double>(kNanosPerSecond);
  state.counters["virtual_per_cpu"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
  state.counters["polls_per_cpu"] =
      benchmark::Counter(virtual_seconds * static_cast<double>(kNanosPerSecond / kPortAccessCost),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RetracePollingIdleLoop)->Unit(benchmark::kMillisecond);

void BM_RenderRgb(benchmark::State& state) {
  BenchPc pc;
  for (int k = 0; k < 4; ++k) {
    for (std::uint32_t i = 0; i < 32'000; ++i)
      pc.vga.Plane(k)[i] = static_cast<std::uint8_t>(i * (k + 3));
  }
  std::vector<std::uint8_t> rgb(Vga::kWidth * Vga::kHeight * 3);
  for (auto _ : state) {
    pc.vga.RenderRgb(rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderRgb)->Unit(benchmark::kMicrosecond);

// The 80x25 text screen, full of characters in many colours.
void BM_RenderRgbText(benchmark::State& state) {
  BenchPc pc;
  Regs r;
  r.ax = 0x0003;
  pc.m.Int(0x10, r);
  for (std::uint32_t cell = 0; cell < 80 * 25; ++cell) {
    pc.m.Write16(0xB8000 + 2 * cell, static_cast<std::uint16_t>((cell * 7) << 8 | (cell & 0xFF)));
  }
  std::vector<std::uint8_t> rgb(Vga::kWidth * Vga::kHeight * 3);
  for (auto _ : state) {
    pc.vga.RenderRgb(rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderRgbText)->Unit(benchmark::kMicrosecond);

// One page copy's worth of screen writes (17,200 bytes) through the A000h window.
void BM_PlanarPageWrite(benchmark::State& state) {
  BenchPc pc;
  pc.m.Out16(0x3C4, 0x0102);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 17'200; ++i) {
      pc.m.Write8(0xA0000 + 7'600 + i, static_cast<std::uint8_t>(i));
    }
  }
  state.SetBytesProcessed(state.iterations() * 17'200);
}
BENCHMARK(BM_PlanarPageWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace platform
