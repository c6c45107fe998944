// The card's ports, as offsets from its base address, and the bits of the two it reads back
// as flags (mix control and IRQ status): held here once for the files that implement the card.
#pragma once

#include <cstdint>

namespace platform::gf1 {

// Port offsets from the base.
inline constexpr std::uint16_t kMixControl = 0x000;
inline constexpr std::uint16_t kIrqStatusPort = 0x006;
inline constexpr std::uint16_t kTimerControl = 0x008;
inline constexpr std::uint16_t kTimerData = 0x009;
inline constexpr std::uint16_t kLatch = 0x00B;
inline constexpr std::uint16_t kRegisterControl = 0x00F;
inline constexpr std::uint16_t kVoiceSelect = 0x102;
inline constexpr std::uint16_t kRegisterSelect = 0x103;
inline constexpr std::uint16_t kDataLow = 0x104;
inline constexpr std::uint16_t kDataHigh = 0x105;
inline constexpr std::uint16_t kDramData = 0x107;

// Mix control (base + 0) bits.
inline constexpr std::uint8_t kMixLatchesEnabled = 0x08;
inline constexpr std::uint8_t kMixSelectsIrqLatch = 0x40;

// IRQ status (base + 6) bits.
inline constexpr std::uint8_t kStatusTimer1 = 0x04;
inline constexpr std::uint8_t kStatusTimer2 = 0x08;
inline constexpr std::uint8_t kStatusWave = 0x20;
inline constexpr std::uint8_t kStatusRamp = 0x40;
inline constexpr std::uint8_t kStatusDma = 0x80;

}  // namespace platform::gf1
