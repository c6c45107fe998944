// The card's timer interrupt as the player services it, without the engine: the handler reads
// the IRQ status, acknowledges timer 1 (two register writes), reads the IRQ source and ends the
// interrupt at both PICs, 1,250 times a second of music, with every voice stopped. What this
// costs is the machine's fixed price per second of music before any mixing is heard.
// "virtual_per_cpu" is virtual seconds per second of host CPU time.
#include <benchmark/benchmark.h>

#include "bench/gus/card_rig.h"

namespace platform {
namespace {

struct TimedCard : CardRig {
  long interrupts = 0;

  TimedCard() {
    gus.SetKeepOutput(false);
    Write8(0x4C, 0x00);
    Write8(0x4C, 0x01);
    Write8(0x0E, 0xCD);  // 14 voices
    Write8(0x4C, 0x07);
    for (int v = 0; v < 32; ++v) {
      m.Out8(kBase + 0x102, static_cast<std::uint8_t>(v));
      Write8(0x00, 0x03);
      Write8(0x0D, 0x03);
    }
    m.Out8(kBase, 0x48);  // IRQ 11: slave input 3, vector 73h
    m.Out8(kBase + 0x0B, 0x05);
    m.Out8(kBase, 0x09);
    m.SetVector(0x73, m.RegisterHandler(0x1000, "service", [this](Regs&) {
      m.Cli();
      if (m.In8(kBase + 0x06) & 0x04) {
        Write8(0x45, 0x00);
        Write8(0x45, 0x04);
        ++interrupts;
      }
      Read8(0x8F);
      m.Out8(0xA0, 0x20);
      m.Out8(0x20, 0x20);
    }));
    m.Out8(0xA1, static_cast<std::uint8_t>(m.In8(0xA1) & ~0x08));
    m.Out8(0x21, static_cast<std::uint8_t>(m.In8(0x21) & ~0x04));
    Write8(0x46, 0xF6);  // 10 steps of 80 us: 1,250 Hz
    Write8(0x45, 0x04);
    m.Out8(kBase + 0x08, 0x04);
    m.Out8(kBase + 0x09, 0x01);
  }
};

// The machine left alone for a second at a time, as a render advances it between drains.
void BM_CardTimerInterrupts(benchmark::State& state) {
  TimedCard card;
  const VirtualTime start = card.m.Now();
  for (auto _ : state) {
    card.m.Advance(kNanosPerSecond);
    card.gus.Sync();
  }
  if (card.interrupts < 1'000) state.SkipWithError("the timer did not interrupt");
  state.counters["virtual_per_cpu"] = benchmark::Counter(
      static_cast<double>(card.m.Now() - start) / kNanosPerSecond, benchmark::Counter::kIsRate);
  state.counters["interrupts_per_virtual_second"] = static_cast<double>(card.interrupts) *
                                                    kNanosPerSecond /
                                                    static_cast<double>(card.m.Now() - start);
}
BENCHMARK(BM_CardTimerInterrupts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform
