// Starting and stopping playback: the loudness table, the start state, the pans, and the
// interrupt service that drives the engine from the card's timer 1 or from the PC timer.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace player {

struct PlaybackControl {
  std::uint8_t cardTimerMode = 0;
  pc::FarPtr savedVector;
  std::uint8_t savedMixControl = 0;
  // The service is in the vector table (from StartPlayback to StopPlayback), whether or not an
  // interrupt has come yet.
  bool installed = false;
  std::uint8_t vector = 0;
  std::uint16_t irq = 0;  // the IRQ the service was installed for
  // Only a load that left a playable song (result 0, or 6 with what could be read) sets this;
  // FreeModule clears it, so nothing ever plays from freed stores.
  bool songLoaded = false;
};
extern PlaybackControl control;

inline constexpr std::uint16_t kCardTimerRate = 1250;
inline constexpr std::uint16_t kPcTimerRate = 1000;
inline constexpr std::uint16_t kPcTimerDivisor = 0x04A9;
inline constexpr std::uint16_t kChainEvery = 55;

// Vector of an IRQ line as the BIOS sets up the two controllers.
constexpr std::uint8_t IrqVector(std::uint16_t irq) {
  return static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}
// Loudness factor L for StartPlayback's amplification argument.
unsigned LoudnessFactor(std::uint8_t amplification, std::uint16_t usedChannels);

// The interrupt service's entry point on the current machine.
pc::FarPtr ServiceEntryPoint();

void ResetPlaybackControl();

}  // namespace player
