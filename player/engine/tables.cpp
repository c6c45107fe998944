/*
 * Computes four lookup tables with floating-point maths during program start-up, holds two more as
 * literals, and does the run-time pitch arithmetic in integers only. The three functions form a
 * chain: PitchFactorOf turns a C-speed into a factor, NotePeriod scales a kPeriodTable entry by it
 * and shifts it down by the octave, and FrequencyValue divides a frequency constant by that
 * period. The tables are const, so after start-up nothing here changes state and calls depend on
 * their arguments alone.
 */
#include "player/engine/tables.h"

#include <cmath>

namespace player {

namespace {

std::array<std::uint16_t, 769> BuildPeriodTable() {
  // 12 semitones of 64 steps make 768, and the extra entry holds the next octave's C (856), so
  // semitone 11 with fine 64 still has an entry.
  std::array<std::uint16_t, 769> t{};
  for (int k = 0; k <= 768; ++k) {
    t[k] = static_cast<std::uint16_t>(std::lround(1712.0 * std::exp2(-k / 768.0)));
  }
  return t;
}

std::array<std::uint8_t, 1814> BuildSemitoneTable() {
  // Lower bound of each semitone's period band, C down to A#; B takes everything below 960.
  static constexpr std::uint16_t kBandStart[11] = {1712, 1616, 1524, 1440, 1356, 1280,
                                                   1208, 1140, 1076, 1016, 960};
  std::array<std::uint8_t, 1814> t{};
  for (int x = 0; x < 1814; ++x) {
    std::uint8_t s = 11;
    for (std::uint8_t i = 0; i < 11; ++i) {
      // The bounds fall, so the first one reached is the right band: 1700 misses 1712 but reaches
      // 1616 and gives semitone 1. Reordering kBandStart would break this.
      if (x >= kBandStart[i]) {
        s = i;
        break;
      }
    }
    t[x] = s;
  }
  return t;
}

std::array<std::uint16_t, 256> BuildCSpeedTable() {
  std::array<std::uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // Entry 128 is exactly 8363; entry 0 lies 128/1536 of an octave, one semitone, lower and
    // rounds to 7894.
    t[i] = static_cast<std::uint16_t>(std::lround(8363.0 * std::exp2((i - 128) / 1536.0)));
  }
  return t;
}

std::array<std::array<std::int16_t, 256>, 5> BuildWaveforms() {
  std::array<std::array<std::int16_t, 256>, 5> w{};
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 256; ++i) {
    // The peak of 256 at i = 64 needs more than 8 bits, hence the 16-bit entries.
    w[kWaveSine][i] =
        static_cast<std::int16_t>(std::lround(256.0 * std::sin(2.0 * pi * i / 256.0)));
    w[kWaveRampDown][i] = static_cast<std::int16_t>(256 - 2 * i);
    w[kWaveSquare][i] = static_cast<std::int16_t>(i < 128 ? 256 : -256);
    w[kWaveRampUp][i] = static_cast<std::int16_t>(-256 + 2 * i);
  }
  // The random table: eight fixed opening values, then a fixed linear congruential sequence
  // mapped into -256..255, so that every run modulates the same way.
  static constexpr std::int16_t kOpening[8] = {-256, -240, 184, -153, -117, 87, -93, -174};
  std::uint32_t state = 0x2545F491u;
  for (int i = 0; i < 256; ++i) {
    if (i < 8) {
      w[kWaveRandom][i] = kOpening[i];
      continue;
    }
    // Unsigned arithmetic wraps modulo 2^32, and the shift keeps the top 9 bits, 0..511. The first
    // eight entries skip this step, so entry 8 is the first value drawn from the seed.
    state = state * 1664525u + 1013904223u;
    w[kWaveRandom][i] = static_cast<std::int16_t>(static_cast<int>(state >> 23) - 256);
  }
  return w;
}

}  // namespace

// These four are filled by function calls at start-up, so a global initialiser in another source
// file must not rely on them being ready.
const std::array<std::uint16_t, 769> kPeriodTable = BuildPeriodTable();
const std::array<std::uint8_t, 1814> kSemitoneTable = BuildSemitoneTable();
const std::array<std::uint16_t, 256> kCSpeedTable = BuildCSpeedTable();
const std::array<std::array<std::int16_t, 256>, 5> kWaveforms = BuildWaveforms();

// The value is flat for indices 0 to 14 and rises from 15 on.
const std::array<std::uint32_t, 33> kFrequencyConstants = {
    332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528,
    332528, 332528, 332528, 332528, 355935, 379909, 403981, 427537, 451216, 474580, 498793,
    521869, 547183, 570604, 593705, 618756, 640372, 663553, 688475, 711870, 736910, 759819};

// Index 256 is valid, and entry 0 is 0x4000 rather than 0. A value left out would shift its
// successors and leave a zero at the end.
const std::array<std::uint16_t, 257> kBaseVolumeTable = {
    0x4000, 0x7000, 0x7FF0, 0x8FF0, 0x9400, 0x9C00, 0x9FF0, 0xA400, 0xA600, 0xAA00, 0xAC00, 0xAFF0,
    0xB100, 0xB300, 0xB400, 0xB600, 0xB700, 0xB900, 0xBA00, 0xBC00, 0xBD00, 0xBF00, 0xBFF0, 0xC100,
    0xC180, 0xC280, 0xC300, 0xC400, 0xC480, 0xC580, 0xC600, 0xC700, 0xC780, 0xC880, 0xC900, 0xCA00,
    0xCA80, 0xCB80, 0xCC00, 0xCD00, 0xCD80, 0xCE80, 0xCF00, 0xCFF0, 0xD040, 0xD0C0, 0xD100, 0xD180,
    0xD1C0, 0xD240, 0xD280, 0xD300, 0xD340, 0xD3C0, 0xD400, 0xD480, 0xD4C0, 0xD540, 0xD580, 0xD600,
    0xD640, 0xD6C0, 0xD700, 0xD780, 0xD7C0, 0xD840, 0xD880, 0xD900, 0xD940, 0xD9C0, 0xDA00, 0xDA80,
    0xDAC0, 0xDB40, 0xDB80, 0xDC00, 0xDC40, 0xDCC0, 0xDD00, 0xDD80, 0xDDC0, 0xDE40, 0xDE80, 0xDF00,
    0xDF40, 0xDFC0, 0xDFF0, 0xE040, 0xE060, 0xE0A0, 0xE0C0, 0xE100, 0xE120, 0xE160, 0xE180, 0xE1C0,
    0xE1E0, 0xE220, 0xE240, 0xE280, 0xE2A0, 0xE2E0, 0xE300, 0xE340, 0xE360, 0xE3A0, 0xE3C0, 0xE400,
    0xE420, 0xE460, 0xE480, 0xE4C0, 0xE4E0, 0xE520, 0xE540, 0xE580, 0xE5A0, 0xE5E0, 0xE600, 0xE640,
    0xE660, 0xE6A0, 0xE6C0, 0xE700, 0xE720, 0xE760, 0xE780, 0xE7C0, 0xE7E0, 0xE820, 0xE840, 0xE880,
    0xE8A0, 0xE8E0, 0xE900, 0xE940, 0xE960, 0xE9A0, 0xE9C0, 0xEA00, 0xEA20, 0xEA60, 0xEA80, 0xEAC0,
    0xEAE0, 0xEB20, 0xEB40, 0xEB80, 0xEBA0, 0xEBE0, 0xEC00, 0xEC40, 0xEC60, 0xECA0, 0xECC0, 0xED00,
    0xED20, 0xED60, 0xED80, 0xEDC0, 0xEDE0, 0xEE20, 0xEE40, 0xEE80, 0xEEA0, 0xEEE0, 0xEF00, 0xEF40,
    0xEF60, 0xEFA0, 0xEFC0, 0xEFF0, 0xF010, 0xF030, 0xF040, 0xF060, 0xF070, 0xF090, 0xF0A0, 0xF0C0,
    0xF0D0, 0xF0F0, 0xF100, 0xF120, 0xF130, 0xF150, 0xF160, 0xF180, 0xF190, 0xF1B0, 0xF1C0, 0xF1E0,
    0xF1F0, 0xF210, 0xF220, 0xF240, 0xF250, 0xF270, 0xF280, 0xF2A0, 0xF2B0, 0xF2D0, 0xF2E0, 0xF300,
    0xF310, 0xF330, 0xF340, 0xF360, 0xF370, 0xF390, 0xF3A0, 0xF3C0, 0xF3D0, 0xF3F0, 0xF400, 0xF420,
    0xF430, 0xF450, 0xF460, 0xF480, 0xF490, 0xF4B0, 0xF4C0, 0xF4E0, 0xF4F0, 0xF510, 0xF520, 0xF540,
    0xF550, 0xF570, 0xF580, 0xF5A0, 0xF5B0, 0xF5D0, 0xF5E0, 0xF600, 0xF610, 0xF630, 0xF640, 0xF660,
    0xF670, 0xF690, 0xF6A0, 0xF6C0, 0xF6D0, 0xF6F0, 0xF700, 0xF720, 0xF730, 0xF750, 0xF760, 0xF780,
    0xF790, 0xF7B0, 0xF7C0, 0xF7E0, 0xF7F0,
};

// With factor 4096 (C-speed 8363), semitone 0 and fine 0 give 4096 * 1712 >> 8 = 27392, which
// octave 4 shifts down to 1712.
std::uint32_t NotePeriod(std::uint8_t semitone, std::uint8_t octave, std::uint8_t fine,
                         std::uint32_t pitchFactor) {
  unsigned index = semitone * 64u + fine;
  // Larger sums stay on the last entry, 856, instead of reading past the table.
  if (index > 768) index = 768;
  const std::uint64_t p = (std::uint64_t{pitchFactor} * kPeriodTable[index]) >> 8;
  // Must come before the shift, since shifting a 64-bit value by 64 or more is undefined.
  if (octave >= 32) return 0;
  return static_cast<std::uint32_t>(p >> octave);
}

std::uint16_t FrequencyValue(std::uint32_t frequencyConstant, std::uint32_t period) {
  if (period == 0) return 0xFFFF;
  const std::uint32_t f = frequencyConstant / period;
  // Compared before narrowing: 332528 / 5 = 66505 would otherwise wrap to 969.
  return f > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(f);
}

std::uint32_t PitchFactorOf(std::uint16_t c4Speed) {
  return kPitchFactorNumerator / (c4Speed == 0 ? 1u : c4Speed);
}

}  // namespace player
