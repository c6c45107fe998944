// What a program must leave as it found it on the emulated PC: the interrupt table, the two
// interrupt controllers' masks (and nothing left in service), the PC timer, and the interrupt
// flag on; and the DOS memory it can still get.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/emulated_pc/emulated_pc.h"

namespace krol_fuzz {

struct MachineState {
  std::array<std::uint8_t, 1024> vectors{};
  std::uint8_t masterMask = 0;
  std::uint8_t slaveMask = 0;
  std::uint32_t timerDivisor = 0;
  std::uint8_t timerMode = 0;
};

MachineState TakeMachineState(platform::EmulatedPc& pc);
// Aborts, naming the first difference, when the machine is not as `before` found it.
void RequireRestored(const MachineState& before, platform::EmulatedPc& pc, const std::string& when);

// The largest DOS block the running program could allocate, in paragraphs.
std::uint16_t LargestFreeParagraphs();

}  // namespace krol_fuzz
