// The program's view of the PC: ports, memory, the interrupt flag and the INT instruction,
// bound to the machine the program currently runs on. Program code (shell, display, magazine,
// player, and the runtime under them) reaches the platform only through these calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace pc {

using platform::FarPtr;
using platform::Regs;

// Binds the facade to a machine (nullptr unbinds). Launchers and tests call this before they
// start program code; `code_segment` is where the program's own handlers get their addresses.
void Bind(platform::Machine* machine, std::uint16_t code_segment = 0x1000);

namespace detail {
// Every port access of the program goes through Current(), so the binding is read inline.
extern platform::Machine* bound_machine;
[[noreturn]] void NoMachineBound();
}  // namespace detail

// The bound machine, for the launchers, the tests and the calls below; program code never
// reaches it directly.
inline platform::Machine& Current() {
  if (detail::bound_machine == nullptr) [[unlikely]]
    detail::NoMachineBound();
  return *detail::bound_machine;
}
inline bool IsBound() {
  return detail::bound_machine != nullptr;
}

inline std::uint8_t In8(std::uint16_t port) {
  return Current().In8(port);
}
inline void Out8(std::uint16_t port, std::uint8_t value) {
  Current().Out8(port, value);
}
inline void Out16(std::uint16_t port, std::uint16_t value) {
  Current().Out16(port, value);
}
// Reads `port` until a bit of `mask` shows, at most `max_polls` times, as a loop of In8 would;
// returns the last value read.
inline std::uint8_t PollIn8(std::uint16_t port, std::uint8_t mask, int max_polls) {
  return Current().PollIn8(port, mask, max_polls).value;
}
inline void Cli() {
  Current().Cli();
}
inline void Sti() {
  Current().Sti();
}
inline void Int(std::uint8_t vector, Regs& regs) {
  Current().Int(vector, regs);
}
inline void JumpFar(FarPtr target, Regs& regs) {
  Current().JumpFar(target, regs);
}

inline std::uint8_t Peek8(FarPtr p) {
  return Current().Read8(p);
}
inline std::uint16_t Peek16(FarPtr p) {
  return Current().Read16(p);
}
inline void Poke8(FarPtr p, std::uint8_t v) {
  Current().Write8(p, v);
}
inline void Poke16(FarPtr p, std::uint16_t v) {
  Current().Write16(p, v);
}
inline std::uint32_t Peek32(FarPtr p) {
  return Current().Read16(p) | (std::uint32_t{Current().Read16(
                                    FarPtr{static_cast<std::uint16_t>(p.offset + 2), p.segment})}
                                << 16);
}
inline void Poke32(FarPtr p, std::uint32_t v) {
  Current().Write16(p, v & 0xFFFF);
  Current().Write16(FarPtr{static_cast<std::uint16_t>(p.offset + 2), p.segment}, v >> 16);
}
// p + n within the same segment (offsets wrap at 64 KiB, as on the CPU).
constexpr FarPtr Offset(FarPtr p, std::uint16_t n) {
  return FarPtr{static_cast<std::uint16_t>(p.offset + n), p.segment};
}

// The interrupt-table entry of `vector` at 0000:(4 * vector), read or written as the program does
// it: straight in memory (callers keep interrupts off around a write).
inline FarPtr ReadVectorEntry(std::uint8_t vector) {
  const FarPtr entry{static_cast<std::uint16_t>(4 * vector), 0};
  return FarPtr{Peek16(entry), Peek16(Offset(entry, 2))};
}
inline void WriteVectorEntry(std::uint8_t vector, FarPtr target) {
  const FarPtr entry{static_cast<std::uint16_t>(4 * vector), 0};
  Poke16(entry, target.offset);
  Poke16(Offset(entry, 2), target.segment);
}

// Memory by physical address: the buffers the player moves and converts by address (the DMA
// source on its 64 KiB boundary, samples being converted in place).
inline std::uint8_t PeekPhysical(std::uint32_t address) {
  return Current().Read8(address);
}
inline void PokePhysical(std::uint32_t address, std::uint8_t value) {
  Current().Write8(address, value);
}

// Whether `entry` is still the routine registered under `name` on this machine: a fresh machine,
// or a fresh program image, does not have one registered on an earlier one.
bool IsRegisteredHandler(FarPtr entry, std::string_view name);

// A far address in the program's code segment for a routine that an interrupt vector or a far
// jump can reach.
FarPtr RegisterHandler(std::string name, platform::InterruptHandler handler);

}  // namespace pc
