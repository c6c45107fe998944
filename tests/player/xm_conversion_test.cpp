// XM cells, volume-column bytes and relative notes in the engine's codes.
#include <gtest/gtest.h>

#include "player/loaders/xm_loader.h"

namespace player {
namespace {

// Builds a cell as the packed form delivers it: a parameter of 0 counts as absent, and a volume of
// -1 means there is no volume byte, which differs from a volume byte of 0.
XmFileCell Packed(std::uint8_t type, std::uint8_t param, int volume = -1) {
  XmFileCell c;
  c.hasType = true;
  c.type = type;
  c.hasParam = param != 0;
  c.param = param;
  if (volume >= 0) {
    c.hasVolume = true;
    c.volume = static_cast<std::uint8_t>(volume);
  }
  return c;
}

// Effect types go on from the digits as in base 36: 'G' is 16 and 'Z' is 35, which is why type 40
// below lies past the last letter.
constexpr std::uint8_t Letter(char l) {
  return static_cast<std::uint8_t>(l - 'A' + 10);
}

// Engine notes hold the octave in the high nibble and the semitone in the low one, while XM notes
// count from 1: 49 is 48 = 4 * 12, so 0x40, and 96 is 95 = 7 * 12 + 11, so 0x7B. 97 becomes the
// key off 0xFE; 0 and anything above 97 become 0xFF, no note.
TEST(XmConversionTest, NotesVolumesAndRelativeNotes) {
  for (const auto& [in, out] : std::vector<std::pair<int, int>>{{0, 0xFF},
                                                                {1, 0x00},
                                                                {13, 0x10},
                                                                {49, 0x40},
                                                                {96, 0x7B},
                                                                {97, 0xFE},
                                                                {98, 0xFF},
                                                                {127, 0xFF},
                                                                {200, 0xFF}}) {
    EXPECT_EQ(ConvertXmNote(static_cast<std::uint8_t>(in)), out) << in;
  }
  // A volume byte is lowered by 0x10 modulo 256, so set volumes start at 0 and the bytes below
  // 0x10 wrap round to 0xF0 and up.
  for (const auto& [in, out] : std::vector<std::pair<int, int>>{{0x10, 0x00},
                                                                {0x50, 0x40},
                                                                {0x60, 0x50},
                                                                {0xC0, 0xB0},
                                                                {0xFF, 0xEF},
                                                                {0x00, 0xF0},
                                                                {0x0F, 0xFF}}) {
    EXPECT_EQ(ConvertXmVolume(static_cast<std::uint8_t>(in)), out) << in;
  }
  // The octave nibble is signed and the semitone always counts upwards from it: -1 is octave -1
  // plus 11, so 0xFB, and -13 is octave -2 plus 11, so 0xEB. A signed nibble holds -8 to 7, hence
  // the limits -96 and 95.
  for (const auto& [in, out] : std::vector<std::pair<int, int>>{{0, 0x00},
                                                                {-1, 0xFB},
                                                                {12, 0x10},
                                                                {-12, 0xF0},
                                                                {-13, 0xEB},
                                                                {95, 0x7B},
                                                                {-96, 0x80},
                                                                {127, 0x7B},      // limited to 95
                                                                {-128, 0x80}}) {  // and to -96
    EXPECT_EQ(ConvertXmRelativeNote(static_cast<std::int8_t>(in)), out) << in;
  }
}

// Effect 0x7F means none. A set volume moves to the volume field when that is free and stays an
// effect when it is taken. E and X commands fold their first digit into the effect code and keep
// the second as parameter. F splits at 0x20 into speed and tempo, and D's parameter is read as
// decimal digits, so 0x25 becomes 25.
TEST(XmConversionTest, EffectsByLetter) {
  struct Case {
    const char* name;
    XmFileCell in;
    std::uint8_t effect, param, volume, note;
  };
  const Case cases[] = {
      {"nothing", XmFileCell{}, 0x7F, 0, 0xFF, 0xFF},
      {"parameter only",
       [] {
         // Parameter without a type byte: it counts as effect 0, as if the type had been present
         // and 0.
         XmFileCell c;
         c.hasParam = true;
         c.param = 0x37;
         return c;
       }(),
       0x00, 0x37, 0xFF, 0xFF},
      {"000", Packed(0, 0), 0x7F, 0, 0xFF, 0xFF},
      {"047", Packed(0, 0x47), 0x00, 0x47, 0xFF, 0xFF},
      {"1 keeps its number", Packed(1, 0x20), 0x01, 0x20, 0xFF, 0xFF},
      {"500", Packed(5, 0), 0x05, 0, 0xFF, 0xFF},
      {"600", Packed(6, 0), 0x06, 0, 0xFF, 0xFF},
      {"B05", Packed(0xB, 5), 0x0B, 5, 0xFF, 0xFF},
      {"C30 alone", Packed(0xC, 0x30), 0x7F, 0, 0x30, 0xFF},
      {"C30 with volume 20h", Packed(0xC, 0x30, 0x20), 0x0C, 0x30, 0x10, 0xFF},
      {"C50 is limited", Packed(0xC, 0x50), 0x7F, 0, 0x40, 0xFF},
      {"D25 is decimal", Packed(0xD, 0x25), 0x0D, 25, 0xFF, 0xFF},
      {"E8y", Packed(0xE, 0x83), 0x18, 3, 0xFF, 0xFF},
      {"EDy", Packed(0xE, 0xD2), 0x1D, 2, 0xFF, 0xFF},
      {"F1F speed", Packed(0xF, 0x1F), 0x0F, 0x1F, 0xFF, 0xFF},
      {"F20 tempo", Packed(0xF, 0x20), 0x0E, 0x20, 0xFF, 0xFF},
      {"G20", Packed(Letter('G'), 0x20), 0x23, 0x20, 0xFF, 0xFF},
      {"H12", Packed(Letter('H'), 0x12), 0x25, 0x12, 0xFF, 0xFF},
      {"K00 is a key off", Packed(Letter('K'), 0), 0x7F, 0, 0xFF, 0xFE},
      {"L10", Packed(Letter('L'), 0x10), 0x26, 0x10, 0xFF, 0xFF},
      {"P80", Packed(Letter('P'), 0x80), 0x18, 0x80, 0xFF, 0xFF},
      {"R34", Packed(Letter('R'), 0x34), 0x19, 0x34, 0xFF, 0xFF},
      {"T21", Packed(Letter('T'), 0x21), 0x20, 0x21, 0xFF, 0xFF},
      {"X15", Packed(Letter('X'), 0x15), 0x21, 0x05, 0xFF, 0xFF},
      {"X23", Packed(Letter('X'), 0x23), 0x22, 0x03, 0xFF, 0xFF},
      {"XF1", Packed(Letter('X'), 0xF1), 0x2F, 0x01, 0xFF, 0xFF},
      {"I12 has none", Packed(Letter('I'), 0x12), 0x7F, 0, 0xFF, 0xFF},
      {"Z12 has none", Packed(Letter('Z'), 0x12), 0x7F, 0, 0xFF, 0xFF},
      {"past Z", Packed(40, 0x12), 0x7F, 0, 0xFF, 0xFF},
  };
  // The instrument is left out here because none of these cells has one; the checks after the loop
  // cover it.
  for (const Case& c : cases) {
    const PatternCell out = ConvertXmCell(c.in);
    EXPECT_EQ(out.effect, c.effect) << c.name;
    EXPECT_EQ(out.param, c.param) << c.name;
    EXPECT_EQ(out.volume, c.volume) << c.name;
    EXPECT_EQ(out.note, c.note) << c.name;
  }
  // K00 on a note: the note becomes the key off; instrument 0 is none, 1 is 0.
  XmFileCell k = Packed(Letter('K'), 0);
  // The note must be flagged as present, otherwise this would repeat the K00 case of the table,
  // where the key off fills an empty note field.
  k.hasNote = k.hasInstrument = true;
  k.note = 49;
  k.instrument = 1;
  EXPECT_EQ(ConvertXmCell(k), (PatternCell{0xFE, 0x00, 0x7F, 0, 0xFF}));
  k.instrument = 0;
  EXPECT_EQ(ConvertXmCell(k).instrument, 0xFF);
}

}  // namespace
}  // namespace player
