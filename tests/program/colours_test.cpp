// The colour keys and the closing effects on the DAC and the screen.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "program_harness.h"

namespace krol_test {
namespace {

using platform::DacColour;

// Plans key presses and screen shots at set times in a run of the whole program, then compares the
// shots with expected DAC values and plane bytes once the run has returned. The scheme table
// drives one test through keys 1 to 4; the other two cover a repeated key and the screen left at
// exit. The planned callbacks fill locals of the test, so nothing is compared before the run ends.
constexpr int kDacOfColour[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

DacColour Rgb(int r, int g, int b) {
  return DacColour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                   static_cast<std::uint8_t>(b)};
}

// Colours 0 to 7 use the DAC register of the same number and 8 to 15 use 10h to 17h, so colour 10
// is read from register 12h. The index is not checked and must stay within 0 to 15.
DacColour ColourOf(const ScreenShot& shot, int colour) {
  return shot.dac[kDacOfColour[colour]];
}

// For i from 1 to 5, `even` gives colour 2i and `odd` gives colour 2i - 1, together colours 1 to
// 10.
struct SchemeCase {
  char key;
  std::string name;
  DacColour (*even)(int i);
  DacColour (*odd)(int i);
  DacColour background;
};

void PrintTo(const SchemeCase& c, std::ostream* os) {
  *os << c.key;
}

class ColourSchemes : public testing::TestWithParam<SchemeCase> {};

// Another scheme first, so the key has to replace its name and every colour.
TEST_P(ColourSchemes, KeySetsNameColoursAndBackground) {
  const SchemeCase& c = GetParam();
  ProgramHarness h;
  ScreenShot before;
  ScreenShot shot;
  h.At(2, [&] { before = TakeScreenShot(h.pc()); });
  h.Key(3, 0x00, c.key == '2' ? '1' : '2');
  h.Key(5, 0x00, static_cast<std::uint8_t>(c.key));
  h.At(8, [&] { shot = TakeScreenShot(h.pc()); });
  h.EscAt(9);
  ASSERT_EQ(h.Run({"/-"}), 0);

  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ColourOf(shot, 2 * i), c.even(i)) << "colour " << 2 * i;
    EXPECT_EQ(ColourOf(shot, 2 * i - 1), c.odd(i)) << "colour " << 2 * i - 1;
  }
  EXPECT_EQ(shot.dac[0], c.background);
  // A scheme must leave these colours as they were before the first key.
  for (int colour = 11; colour <= 15; ++colour) {
    EXPECT_EQ(ColourOf(shot, colour), ColourOf(before, colour)) << colour;
  }
  // Names are padded with spaces to 15 characters, so a short name also covers the tail of a
  // longer one.
  ASSERT_EQ(c.name.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    for (int row = 0; row < 15; ++row) {
      const std::uint8_t glyph = assets::kFont[static_cast<std::uint8_t>(c.name[i]) * 16 + row];
      // A screen line is 80 bytes and a glyph one byte wide: character 2 starts at 362 * 80 + 16 =
      // 28976.
      const int offset = (362 + row) * 80 + 14 + i;
      ASSERT_EQ(shot.At(1, offset), glyph) << "name char " << i;
      ASSERT_EQ(shot.At(3, offset), glyph) << "name char " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ColourSchemes,
    testing::Values(
        SchemeCase{'1', "Svenske!       ", [](int i) { return Rgb(2 * i, 2 * i, 7 * i + 10); },
                   [](int i) { return Rgb(7 * i + 20, 7 * i + 20, 2 * i + 5); }, Rgb(1, 3, 10)},
        SchemeCase{'2', "R\x9Bykelunger    ", [](int i) { return Rgb(5 * i + 4, 3 * i, 2 * i); },
                   [](int i) { return Rgb(11 * i + 8, 6 * i + 10, 5 * i + 10); }, Rgb(10, 3, 1)},
        SchemeCase{'3', "Gressgr\x9Bnn     ", [](int i) { return Rgb(i, 4 * i, i); },
                   [](int i) { return Rgb(3 * i + 20, 7 * i + 27, 3 * i + 20); }, Rgb(0, 4, 0)},
        SchemeCase{'4', "Kommunist      ", [](int i) { return Rgb(6 * i + 5, i, i); },
                   [](int i) { return Rgb(7 * i + 20, 7 * i + 20, 2 * i + 5); }, Rgb(10, 3, 1)}),
    [](const testing::TestParamInfo<SchemeCase>& info) {
      return std::string("Scheme") + info.param.key;
    });

TEST(ColourKeys, SchemeThreeValuesAndRepeatChangesNothing) {
  ProgramHarness h;
  ScreenShot once;
  ScreenShot twice;
  h.Key(3, 0x04, '3');
  h.At(6, [&] { once = TakeScreenShot(h.pc()); });
  h.Key(7, 0x04, '3');
  h.At(10, [&] { twice = TakeScreenShot(h.pc()); });
  h.EscAt(11);
  ASSERT_EQ(h.Run({"/-"}), 0);
  // Both colours are i = 5 of scheme 3: green is 4 * 5 = 20 and 7 * 5 + 27 = 62, within the DAC's
  // limit of 63.
  EXPECT_EQ(ColourOf(once, 10), Rgb(5, 20, 5));
  EXPECT_EQ(ColourOf(once, 9), Rgb(35, 62, 35));
  EXPECT_EQ(once.dac, twice.dac);
  EXPECT_EQ(once.planes[1], twice.planes[1]);
  EXPECT_EQ(once.planes[3], twice.planes[3]);
}

TEST(ClosingEffects, DimmingWipeAndFadeLeaveABlackEmptyScreen) {
  ProgramHarness h;
  ScreenShot last;
  int text_mode_calls = 0;
  // AX = 0003h sets text mode. The shot belongs to the second such call, and the count asserted
  // after the run proves that it was taken.
  h.OnVideoCall([&](std::uint16_t ax) {
    if (ax == 0x0003 && ++text_mode_calls == 2) last = TakeScreenShot(h.pc());
  });
  h.EscAt(3);
  ASSERT_EQ(h.Run(), 0);
  ASSERT_EQ(text_mode_calls, 2);
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(last.planes[plane], Bytes(32000, 0)) << "plane " << plane;
  }
  EXPECT_EQ(last.dac[0], Rgb(0, 0, 0));
  // Components above 15 came down to 15; the even colours stayed.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ColourOf(last, 2 * i - 1), Rgb(std::min(2 * i + 5, 15), 15, std::min(2 * i + 5, 15)));
    EXPECT_EQ(ColourOf(last, 2 * i), Rgb(7 * i + 5, 2 * i, 2 * i));
  }
  EXPECT_EQ(ColourOf(last, 11), Rgb(15, 10, 15));
  EXPECT_EQ(ColourOf(last, 13), Rgb(15, 15, 15));
  EXPECT_EQ(ColourOf(last, 12), Rgb(40, 5, 5));
}

}  // namespace
}  // namespace krol_test
