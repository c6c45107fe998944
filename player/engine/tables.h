// The engine's fixed pitch and loudness tables and the arithmetic built on them: note periods,
// card frequency values, the C-speeds of finetunes, the frequency constants by channel count,
// the base volume table and the five modulation waveforms.
#pragma once

#include <array>
#include <cstdint>

namespace player {

// P[k] = 1712 * 2^(-k/768): one octave in 64 steps per semitone, 1712 down to 856.
extern const std::array<std::uint16_t, 769> kPeriodTable;
// S[x]: the semitone whose period band holds x (0..1813).
extern const std::array<std::uint8_t, 1814> kSemitoneTable;
// C[i] = 8363 * 2^((i - 128) / 1536): C-speed of finetune i - 128 in 1/128 semitone.
extern const std::array<std::uint16_t, 256> kCSpeedTable;
// K[n]: numerator of the frequency value for a song of n channels (0..32).
extern const std::array<std::uint32_t, 33> kFrequencyConstants;
// B: card volume values for the final volume indices 0..256.
extern const std::array<std::uint16_t, 257> kBaseVolumeTable;

enum Waveform : std::uint8_t {
  kWaveSine = 0,
  kWaveRampDown = 1,
  kWaveSquare = 2,
  kWaveRandom = 3,
  kWaveRampUp = 4,
};
// W[w][i]: signed -256..256.
extern const std::array<std::array<std::int16_t, 256>, 5> kWaveforms;

// 8363 * 4096: the pitch factor of a sample is this divided by its C-speed.
inline constexpr std::uint32_t kPitchFactorNumerator = 34'254'848;

// (pitchFactor * P[semitone * 64 + fine]) >> 8 >> octave, in 64 bits so that no C-speed can
// overflow the product. Octaves above 31 give 0.
std::uint32_t NotePeriod(std::uint8_t semitone, std::uint8_t octave, std::uint8_t fine,
                         std::uint32_t pitchFactor);

// frequencyConstant div period for the card's 16-bit frequency register. Periods too small for
// the quotient to fit (and period 0) give the highest value the register takes.
std::uint16_t FrequencyValue(std::uint32_t frequencyConstant, std::uint32_t period);

// pitchFactor for a C-speed; a C-speed of 0 is divided as 1.
std::uint32_t PitchFactorOf(std::uint16_t c4Speed);

}  // namespace player
