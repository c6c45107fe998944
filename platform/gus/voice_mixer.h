// The GF1's per-voice signal path: fetch two neighbouring sample points, interpolate linearly
// with the 9-bit fraction, scale by the logarithmic volume and the pan position, add into the
// mix; advance the position and handle the loop boundary; step the volume ramp.
//
// Choices where the hardware is not documented, made once here:
// - Volume law: floating point, gain = (256 + mantissa) * 2^exponent / 2^24, level 0 silent, so
//   each exponent step doubles the amplitude exactly.
// - Pan law: constant power, left = sqrt((15 - pan) / 15), right = sqrt(pan / 15).
// - Scale: one voice at full volume, hard-panned, reaches half of 16-bit full scale; the sum of
//   the voices is saturated, not rescaled.
// - Interpolation is always on, towards the next point in memory (never the loop start).
// - A boundary is reached when the position gets to or past it; the overshoot is kept.
// - A stopped voice keeps sounding the point at its frozen position times its volume.
// - Per frame: output at the current position and volume, then advance, then step the ramp.
//   A ramp updates once every 1, 8, 64 or 512 frames by its increment.
#pragma once

#include <cstdint>

#include "platform/gus/gf1_voice.h"

namespace platform::gf1 {

// Mix buffers carry 8 fraction bits below one output LSB.
inline constexpr int kMixFractionBits = 8;

inline constexpr std::uint64_t kNever = UINT64_MAX;

// Volume gain in Q20 (1.0 = 2^20) for a 12-bit level.
constexpr std::int32_t VolumeGain(std::uint16_t level) {
  if (level == 0) return 0;
  const std::int32_t mantissa = level & 0xFF;
  const int exponent = (level >> 8) & 0x0F;
  return ((256 + mantissa) << exponent) >> 4;
}

struct SideGains {
  std::int32_t left = 0;  // Q16: 1.0 (a whole 16-bit point) = 65536; at most half of that
  std::int32_t right = 0;
};
SideGains GainsFor(const Voice& voice);

// What a voice that neither moves nor ramps adds to every frame, in mix units: its point times
// its gains. It stays the same until a register write or a store into card memory.
struct HeldOutput {
  std::int32_t left = 0;
  std::int32_t right = 0;
};
HeldOutput HeldOutputOf(const Voice& voice, const std::uint8_t* dram);

// Mixes `frames` frames of `voice` into `mix` (interleaved left/right). `dram` is card memory
// followed by a copy of its first byte. Sets the voice's pending IRQ bits when their events
// happen. Returns true when the voice ends the block holding one point (stopped, not ramping).
bool MixVoice(Voice& voice, const std::uint8_t* dram, std::int32_t* mix, int frames);

// Frames until the running voice next reaches its boundary (the frame that reaches it counts),
// or kNever.
std::uint64_t FramesToBoundary(const Voice& voice);
// Frames until the running ramp next reaches a limit, or kNever.
std::uint64_t FramesToRampLimit(const Voice& voice);

}  // namespace platform::gf1
