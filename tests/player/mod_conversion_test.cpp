/*
 * Checks how the raw numbers of a MOD file turn into the player's own: cell bytes into a
 * PatternCell, periods into notes, finetune nibbles into speeds, tags into channel counts. The
 * conversions are called directly, with no PC set up and no module loaded, so a failure points at
 * the conversion and not at loading or playback. Cell tests build their input through Convert, and
 * the resulting effect numbers are also held against EffectHasHandler.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "player/engine/effects.h"
#include "player/loaders/mod_loader.h"

namespace player {
namespace {

// Packs the arguments as the four bytes of a MOD cell, the instrument split over bytes 0 and 2:
// period 428 (1ACh) with instrument 1Fh gives 11h ACh F0h. Period bits above 4095 are dropped;
// effect is not masked, so it must stay below 16 or it spills into the instrument.
PatternCell Convert(std::uint16_t period, std::uint8_t instrument, std::uint8_t effect,
                    std::uint8_t param) {
  const std::uint8_t raw[4] = {
      static_cast<std::uint8_t>((instrument & 0xF0) | ((period >> 8) & 0x0F)),
      static_cast<std::uint8_t>(period & 0xFF),
      static_cast<std::uint8_t>(((instrument & 0x0F) << 4) | effect), param};
  return ConvertModCell(raw);
}

TEST(ModConversionTest, PeriodsBecomeNotes) {
  struct Case {
    std::uint16_t period;
    std::uint8_t note;
  };
  // Notes hold the octave in the high nibble and the semitone in the low one. A period between two
  // notes takes the higher-pitched one: 906 still gives 30h (period 856), 907 is the B below, and
  // 855 is already 31h.
  for (const Case c : {Case{0, 0xFF},
                       {428, 0x40},
                       {1712, 0x20},
                       {113, 0x5B},
                       {55, 0x70},
                       {56, 0x6B},
                       {855, 0x31},
                       {856, 0x30},
                       {906, 0x30},
                       {907, 0x2B},
                       {4095, 0x09},
                       {404, 0x41},
                       {403, 0x42}}) {
    EXPECT_EQ(ModPeriodToNote(c.period), c.note) << "period " << c.period;
  }
}

TEST(ModConversionTest, CellsBecomeEngineCodes) {
  struct Case {
    const char* name;
    std::uint8_t effect, param;
    PatternCell expected;  // note and instrument none unless given below
  };
  const PatternCell none;
  // Volume defaults to none because only command C fills that column.
  auto with = [](std::uint8_t effect, std::uint8_t param, std::uint8_t volume = kNoVolume) {
    PatternCell c;
    c.effect = effect;
    c.param = param;
    c.volume = volume;
    return c;
  };
  // Edges worth keeping: 5 and 6 with a zero parameter fall back to plain 3 and 4, D reads its
  // parameter as decimal digits (15h gives 15), C stops at 40h, E8 doubles its nibble (5 gives
  // 55h), and F changes from effect 0Fh to 0Eh at 20h.
  for (const Case& c : {
           Case{"000", 0x0, 0x00, none},
           Case{"037 arpeggio", 0x0, 0x37, with(0x00, 0x37)},
           Case{"105", 0x1, 0x05, with(0x01, 0x05)},
           Case{"2FF", 0x2, 0xFF, with(0x02, 0xFF)},
           Case{"310", 0x3, 0x10, with(0x03, 0x10)},
           Case{"444", 0x4, 0x44, with(0x04, 0x44)},
           Case{"500", 0x5, 0x00, with(0x03, 0x00)},
           Case{"503", 0x5, 0x03, with(0x05, 0x03)},
           Case{"600", 0x6, 0x00, with(0x04, 0x00)},
           Case{"630", 0x6, 0x30, with(0x06, 0x30)},
           Case{"712", 0x7, 0x12, with(0x07, 0x12)},
           Case{"8A4", 0x8, 0xA4, with(0x08, 0x7F)},
           Case{"880", 0x8, 0x80, with(0x08, 0xFF)},
           Case{"840", 0x8, 0x40, with(0x08, 0x7F)},
           Case{"800", 0x8, 0x00, with(0x08, 0x00)},
           Case{"881", 0x8, 0x81, none},
           Case{"920", 0x9, 0x20, with(0x09, 0x20)},
           Case{"A0F", 0xA, 0x0F, with(0x0A, 0x0F)},
           Case{"B03", 0xB, 0x03, with(0x0B, 0x03)},
           Case{"C50", 0xC, 0x50, with(kNoEffect, 0, 0x40)},
           Case{"C7F", 0xC, 0x7F, with(kNoEffect, 0, 0x40)},
           Case{"C20", 0xC, 0x20, with(kNoEffect, 0, 0x20)},
           Case{"C00", 0xC, 0x00, with(kNoEffect, 0, 0x00)},
           Case{"D15", 0xD, 0x15, with(0x0D, 15)},
           Case{"D64", 0xD, 0x64, with(0x0D, 64)},
           Case{"E85", 0xE, 0x85, with(0x08, 0x55)},
           Case{"ED3", 0xE, 0xD3, with(0x1D, 0x83)},
           Case{"E62", 0xE, 0x62, with(0x16, 0x02)},
           Case{"E01", 0xE, 0x01, with(0x10, 0x01)},
           Case{"EC3", 0xE, 0xC3, with(0x1C, 0x03)},
           Case{"EE2", 0xE, 0xE2, with(0x1E, 0x02)},
           Case{"F1F", 0xF, 0x1F, with(0x0F, 0x1F)},
           Case{"F00", 0xF, 0x00, with(0x0F, 0x00)},
           Case{"F20", 0xF, 0x20, with(0x0E, 0x20)},
       }) {
    // Period and instrument 0 leave note and instrument empty, so the whole cell can be compared.
    EXPECT_EQ(Convert(0, 0, c.effect, c.param), c.expected) << c.name;
  }
}

TEST(ModConversionTest, EveryCommandReachesItsEngineHandler) {
  // E0..EF become 10h + s with y, except E8 (panning) and ED (the MOD form of note delay).
  for (int s = 0; s < 16; ++s) {
    const PatternCell c = Convert(0, 0, 0xE, static_cast<std::uint8_t>(s * 16 + 3));
    if (s == 0x8) {
      EXPECT_EQ(c.effect, 0x08);
      EXPECT_EQ(c.param, 0x33);
    } else if (s == 0xD) {
      EXPECT_EQ(c.effect, 0x1D);
      EXPECT_EQ(c.param, 0x83);
    } else {
      EXPECT_EQ(c.effect, 0x10 + s) << "E" << s;
      EXPECT_EQ(c.param, 3) << "E" << s;
    }
    // Only the filter (E0) and EF have no audible effect.
    EXPECT_EQ(EffectHasHandler(c.effect), s != 0x0 && s != 0xF) << "E" << s;
  }
  // Every other command lands on an effect the engine runs (C goes to the volume column).
  for (int e = 0; e < 16; ++e) {
    if (e == 0xC || e == 0xE) continue;
    // 12h is not zero, since 000 would give an empty cell, and lies below 20h, so F is tried here
    // only as effect 0Fh.
    const PatternCell c = Convert(0, 0, static_cast<std::uint8_t>(e), 0x12);
    EXPECT_TRUE(EffectHasHandler(c.effect)) << "command " << e;
  }
}

TEST(ModConversionTest, InstrumentNumbersAreZeroBased) {
  EXPECT_EQ(Convert(428, 0, 0, 0).instrument, kNoInstrument);
  EXPECT_EQ(Convert(428, 1, 0, 0).instrument, 0);
  // 31 needs both instrument nibbles, and 10h below has only the upper one set.
  EXPECT_EQ(Convert(428, 0x1F, 0, 0).instrument, 30);
  EXPECT_EQ(Convert(428, 0x10, 0, 0).instrument, 15);
}

TEST(ModConversionTest, FinetuneSpeeds) {
  // The nibble is signed: 0 to 7 rise from 8363, 8 to 15 stand for -8 to -1, so the lowest speed
  // sits at index 8.
  const std::uint16_t expected[16] = {8363, 8424, 8485, 8546, 8608, 8670, 8733, 8797,
                                      7894, 7951, 8008, 8066, 8125, 8184, 8243, 8303};
  for (int nibble = 0; nibble < 16; ++nibble) {
    EXPECT_EQ(ModFinetuneSpeed(static_cast<std::uint8_t>(nibble)), expected[nibble]) << nibble;
    // Only the low nibble counts.
    EXPECT_EQ(ModFinetuneSpeed(static_cast<std::uint8_t>(0xF0 | nibble)), expected[nibble]);
  }
}

TEST(ModConversionTest, TagsGiveChannelCounts) {
  struct Case {
    const char* tag;
    int channels;
  };
  // 0 means the tag is refused; counts from 1 to 32 pass, and letter case matters.
  for (const Case c : {Case{"M.K.", 4},
                       {"M!K!", 4},
                       {"FLT4", 4},
                       {"OCTA", 8},
                       {"6CHN", 6},
                       {"1CHN", 1},
                       {"9CHN", 9},
                       {"16CH", 16},
                       {"32CH", 32},
                       {"10CH", 10},
                       {"FLT8", 0},
                       {"CD81", 0},
                       {"33CH", 0},
                       {"0CHN", 0},
                       {"99CH", 0},
                       {"SCRM", 0},
                       {"m.k.", 0}}) {
    // Exactly four bytes, without the string's terminator, as the tag stands in a file.
    std::uint8_t tag[4];
    std::memcpy(tag, c.tag, 4);
    EXPECT_EQ(ModChannelsFromTag(tag), c.channels) << c.tag;
  }
}

}  // namespace
}  // namespace player
