/*
 * Takes a snapshot of the machine's interrupt and timer state and later compares a fresh one with
 * it, aborting through Require on a difference. Callers take the snapshot before the code under
 * test runs and pass it back afterwards. The free-memory query stands apart and calls DOS as the
 * running program.
 */
#include "tests/fuzz/entries/machine_state.h"

#include <cstdio>

#include "platform/pc.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "tests/fuzz/entries/fuzz_entries.h"

namespace krol_fuzz {

MachineState TakeMachineState(platform::EmulatedPc& pc) {
  MachineState s;
  pc.machine().ReadBlock(0, s.vectors.data(), s.vectors.size());
  s.masterMask = pc.pic().MasterMask();
  s.slaveMask = pc.pic().SlaveMask();
  s.timerDivisor = pc.pit().Divisor();
  s.timerMode = pc.pit().Mode();
  return s;
}

void RequireRestored(const MachineState& before, platform::EmulatedPc& pc,
                     const std::string& when) {
  const MachineState now = TakeMachineState(pc);
  for (std::size_t v = 0; v < 256; ++v) {
    // Each vector is four bytes, so vector 21h covers bytes 132 to 135.
    for (std::size_t i = 4 * v; i < 4 * v + 4; ++i) {
      if (now.vectors[i] != before.vectors[i]) {
        char text[64];
        std::snprintf(text, sizeof text, "vector %02zXh changed ", v);
        Require(false, text + when);
      }
    }
  }
  Require(now.masterMask == before.masterMask, "master interrupt mask changed " + when);
  Require(now.slaveMask == before.slaveMask, "slave interrupt mask changed " + when);
  Require(pc.pic().InService(0) == 0 && pc.pic().InService(1) == 0,
          "an interrupt left in service " + when);
  Require(now.timerDivisor == before.timerDivisor && now.timerMode == before.timerMode,
          "PC timer changed " + when);
  Require(pc.machine().InterruptsEnabled(), "interrupts left disabled " + when);
}

std::uint16_t LargestFreeParagraphs() {
  pc::Regs r;
  r.set_ah(0x48);
  // Asks for more than DOS can give; the call fails and returns the largest free block in BX.
  r.bx = 0xFFFF;
  pc::Int(0x21, r);
  return r.bx;
}

}  // namespace krol_fuzz
