// One GF1 voice: its registers as the chip keeps them, and the bits of its two control
// registers.
#pragma once

#include <cstdint>

namespace platform::gf1 {

// Voice control (register 00h) bits.
inline constexpr std::uint8_t kVoiceStopped = 0x01;  // set by the chip at a one-shot's end
inline constexpr std::uint8_t kVoiceStop = 0x02;
inline constexpr std::uint8_t kVoice16Bit = 0x04;
inline constexpr std::uint8_t kVoiceLoop = 0x08;
inline constexpr std::uint8_t kVoiceBidirectional = 0x10;
inline constexpr std::uint8_t kVoiceIrqEnable = 0x20;
inline constexpr std::uint8_t kVoiceBackward = 0x40;
inline constexpr std::uint8_t kVoiceIrqPending = 0x80;

// Volume ramp control (register 0Dh) bits.
inline constexpr std::uint8_t kRampStopped = 0x01;
inline constexpr std::uint8_t kRampStop = 0x02;
inline constexpr std::uint8_t kRampRollover = 0x04;  // lets a one-shot voice run past its end
inline constexpr std::uint8_t kRampLoop = 0x08;
inline constexpr std::uint8_t kRampBidirectional = 0x10;
inline constexpr std::uint8_t kRampIrqEnable = 0x20;
inline constexpr std::uint8_t kRampDown = 0x40;
inline constexpr std::uint8_t kRampIrqPending = 0x80;

// Positions are 20.9 fixed point: a 20-bit sample address and 9 bits of fraction.
inline constexpr int kFractionBits = 9;
inline constexpr std::uint32_t kPositionMask = (1u << 29) - 1;
inline constexpr std::uint32_t kAddressMask = 0xFFFFF;
// The loop start and end registers keep only 4 of the 9 fraction bits.
inline constexpr std::uint32_t kBoundaryLowMask = 0xFFE0;

// Card memory is followed by a copy of its first byte (the neighbour of the last one).
inline constexpr std::uint32_t kDramGuard = 0x100000;

inline constexpr int kVoices = 32;
inline constexpr int kMinActiveVoices = 14;

struct Voice {
  std::uint8_t control = kVoiceStopped | kVoiceStop;
  std::uint16_t frequency = 0;  // frequency control: the step is frequency >> 1 in 1/512 points
  std::uint32_t start = 0;      // loop start, 20.9
  std::uint32_t end = 0;        // loop end, 20.9
  std::uint32_t position = 0;   // current address, 20.9
  std::uint16_t volume = 0;     // 12-bit logarithmic level: 4-bit exponent, 8-bit mantissa
  std::uint8_t ramp_rate = 0;   // bits 5-0 increment, bits 7-6 update interval 8^n frames
  std::uint8_t ramp_start = 0;  // limits: compared with volume bits 11-4
  std::uint8_t ramp_end = 0;
  std::uint8_t ramp_control = kRampStopped | kRampStop;
  std::uint8_t pan = 7;
  std::uint16_t ramp_counter = 0;  // frames since the last ramp update

  bool Running() const { return (control & (kVoiceStopped | kVoiceStop)) == 0; }
  bool Ramping() const { return (ramp_control & (kRampStopped | kRampStop)) == 0; }
  std::uint32_t Step() const { return frequency >> 1; }
  std::uint16_t RampIncrement() const { return ramp_rate & 0x3F; }
  std::uint16_t RampInterval() const {
    return static_cast<std::uint16_t>(1u << (3 * (ramp_rate >> 6)));
  }
};

// Splits and joins of the address registers: high = position bits 28-16 (address bits 19-7),
// low = position bits 15-0 (address bits 6-0 and the fraction).
inline std::uint16_t AddressHigh(std::uint32_t position) {
  return (position >> 16) & 0x1FFF;
}
inline std::uint16_t AddressLow(std::uint32_t position) {
  return position & 0xFFFF;
}
inline std::uint32_t WithHigh(std::uint32_t position, std::uint16_t high) {
  return (std::uint32_t{high & 0x1FFFu} << 16) | (position & 0xFFFF);
}
inline std::uint32_t WithLow(std::uint32_t position, std::uint16_t low) {
  return (position & 0x1FFF0000) | low;
}

// Byte address of 16-bit point `a`: bits 19-18 pick the 256 KiB bank, bits 16-0 the word in it
// (bit 17 is not used).
inline std::uint32_t WordPointAddress(std::uint32_t a) {
  return (a & 0xC0000) | ((a & 0x1FFFF) << 1);
}

}  // namespace platform::gf1
