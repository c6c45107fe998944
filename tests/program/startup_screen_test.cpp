// The screen as the start-up leaves it: logo, bands, picture, palette, status line and the
// selection bar, as seen while the menu runs.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "display/page_buffer.h"
#include "program_harness.h"

namespace krol_test {
namespace {

using platform::DacColour;

// Bytes per line in one plane: 640 pixels at eight to the byte.
constexpr int kLine = 80;

// The font holds 16 bytes per character code, so 'A' (65) starts at byte 1040; `row` must stay
// within 0..15.
std::uint8_t Glyph(std::uint8_t code, int row) {
  return assets::kFont[code * 16 + row];
}

// The glyph rows 0..14 of `text` at (column, line) in `plane`.
void ExpectText(const ScreenShot& shot, int plane, int column, int line, std::string_view text) {
  // A failed ASSERT here leaves only this helper; the calling test goes on to its next check.
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 15; ++row) {
      const int offset = (line + row) * kLine + column + static_cast<int>(i);
      ASSERT_EQ(shot.At(plane, offset), Glyph(static_cast<std::uint8_t>(text[i]), row))
          << "plane " << plane << " char " << i << " of \"" << text << "\" row " << row;
    }
  }
}

// Takes ints so that palette formulas can be passed in directly; the casts are needed because
// braces refuse a narrowing conversion.
DacColour Rgb(int r, int g, int b) {
  return DacColour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                   static_cast<std::uint8_t>(b)};
}

// The DAC registers are not consecutive: colours 0..7 use 00h..07h, but colour 8 jumps to 10h and
// colour 15 ends at 17h.
constexpr int kDacOfColour[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

DacColour ColourOf(const ScreenShot& shot, int colour) {
  return shot.dac[kDacOfColour[colour]];
}

// Runs the magazine without the pointer and takes the screen some frames into the menu.
ScreenShot MenuScreen(RunOptions options = {}, Bytes* back_buffer = nullptr) {
  // The harness lives only as long as this call, so everything a test needs later is copied out in
  // the callback.
  ProgramHarness h(std::move(options));
  ScreenShot shot;
  // The callback is only registered here and runs during Run below. Taking the screen and the back
  // buffer in the same callback makes them show the same moment, which the page area test relies
  // on.
  h.At(4, [&] {
    shot = TakeScreenShot(h.pc());
    if (back_buffer != nullptr) {
      const std::uint8_t* ram = h.machine().Ram() + display::BackBuffer.Linear();
      back_buffer->assign(ram, ram + display::kBackBufferBytes);
    }
  });
  // Esc comes one frame after the shot, so the menu is still up when the screen is taken.
  h.EscAt(5);
  EXPECT_EQ(h.Run({"/-"}), 0);
  return shot;
}

TEST(StartupScreen, LogoReplacesTheUpperBandsWhereItReaches) {
  // The logo holds three planes one after another, each 90 lines of 80 bytes, or 7,200 bytes;
  // plane 1 therefore starts at byte 7,200 and plane 2 at 14,400.
  const Bytes logo = PatternLogo();
  const ScreenShot shot = MenuScreen();
  for (int offset = 0; offset < 90 * kLine; ++offset) {
    for (int plane = 0; plane < 3; ++plane) {
      ASSERT_EQ(shot.At(plane, offset), logo[plane * 7200 + offset]) << offset;
    }
    ASSERT_EQ(shot.At(3, offset), 0) << offset;
  }
  // Line 90 keeps band 3 (colour 6), lines 91-92 band 4 (colour 8), 93-94 band 5 (colour 10).
  const int band_colour[5] = {6, 8, 8, 10, 10};
  for (int line = 90; line <= 94; ++line) {
    // A step of 7 shares no factor with 8, so the samples fall on every bit position within a byte
    // while skipping most pixels.
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(shot.Colour(x, line), band_colour[line - 90]);
  }
}

TEST(StartupScreen, ShortLogoFillsOnlyWhatItHas) {
  RunOptions options;
  options.logo = PatternLogo(10000);
  // MenuScreen gets a copy of the options, so the logo is still here to compare with.
  const ScreenShot shot = MenuScreen(options);
  for (int offset = 0; offset < 7200; ++offset) {
    ASSERT_EQ(shot.At(0, offset), options.logo[offset]) << offset;
    // Plane 1 past the file's 2,800 bytes and all of plane 2 keep the bands (colours 2, 4, 6
    // on lines 85-86, 87-88, 89) and zeros above them.
    const int line = offset / kLine;
    const std::uint8_t band1 = (line == 85 || line == 86 || line == 89) ? 0xFF : 0;
    const std::uint8_t band2 = (line >= 87 && line <= 89) ? 0xFF : 0;
    if (offset < 2800) {
      ASSERT_EQ(shot.At(1, offset), options.logo[7200 + offset]) << offset;
    } else {
      ASSERT_EQ(shot.At(1, offset), band1) << offset;
    }
    ASSERT_EQ(shot.At(2, offset), band2) << offset;
  }
}

TEST(StartupScreen, PictureAndLowerBands) {
  const ScreenShot shot = MenuScreen();
  for (int i = 0; i < 17920; ++i) {
    ASSERT_EQ(shot.At(1, 7600 + i), assets::kPicturePlane1[i]) << i;
    ASSERT_EQ(shot.At(2, 7600 + i), assets::kPicturePlane2[i]) << i;
    ASSERT_EQ(shot.At(3, 7600 + i), 0) << i;
  }
  const int band_colour[10] = {10, 10, 8, 8, 6, 6, 4, 4, 2, 2};
  for (int line = 319; line <= 328; ++line) {
    for (int x = 0; x < 640; x += 5) ASSERT_EQ(shot.Colour(x, line), band_colour[line - 319]);
  }
}

TEST(StartupScreen, StartupPalette) {
  const ScreenShot shot = MenuScreen();
  EXPECT_EQ(ColourOf(shot, 0), Rgb(5, 1, 2));
  // Even colours climb in red and odd ones in green: i = 1 gives colour 2 as (12, 2, 2) and colour
  // 1 as (7, 28, 7), i = 5 gives colour 10 as (40, 10, 10) and colour 9 as (15, 60, 15).
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ColourOf(shot, 2 * i), Rgb(7 * i + 5, 2 * i, 2 * i)) << 2 * i;
    EXPECT_EQ(ColourOf(shot, 2 * i - 1), Rgb(2 * i + 5, 8 * i + 20, 2 * i + 5)) << 2 * i - 1;
  }
  EXPECT_EQ(ColourOf(shot, 11), Rgb(20, 10, 50));
  EXPECT_EQ(ColourOf(shot, 12), Rgb(40, 5, 5));
  EXPECT_EQ(ColourOf(shot, 13), Rgb(63, 63, 63));
  EXPECT_EQ(ColourOf(shot, 14), Rgb(63, 0, 0));
  EXPECT_EQ(ColourOf(shot, 15), Rgb(63, 63, 0));
}

TEST(StartupScreen, StatusLineWithoutSchemeNameAndEliteIndicator) {
  const ScreenShot shot = MenuScreen();
  ExpectText(shot, 2, 2, 362, "Unterface : ");
  ExpectText(shot, 3, 2, 362, "Unterface : ");
  ExpectText(shot, 2, 40, 345, "    Lei av musikken -> press F1-F4");
  ExpectText(shot, 2, 40, 362, "     Lei av fargene -> press 1-4");
  ExpectText(shot, 2, 40, 377, "eLiTe/no elite -> trykk 'E'");
  // The text before it has 27 characters and fills columns 40 to 66, so one blank column separates
  // it from the indicator.
  ExpectText(shot, 2, 68, 377, "(off)");
  // No name after "Unterface : " (the name would use planes 1 and 3).
  for (int line = 362; line < 377; ++line) {
    // The label's 12 characters start at column 2 and end at 13, which makes 14 the first column a
    // name could use.
    for (int column = 14; column < 29; ++column) {
      ASSERT_EQ(shot.At(1, line * kLine + column), 0);
      ASSERT_EQ(shot.At(3, line * kLine + column), 0);
    }
  }
}

TEST(StartupScreen, EliteSwitchShowsOn) {
  ProgramHarness h;
  ScreenShot shot;
  h.At(4, [&] { shot = TakeScreenShot(h.pc()); });
  h.EscAt(5);
  EXPECT_EQ(h.Run({"/+", "/-"}), 0);
  // The trailing space makes this as long as "(off)", so the fifth cell is checked to be blank
  // too.
  ExpectText(shot, 2, 68, 377, "(on) ");
}

TEST(StartupScreen, PageAreaShowsTheBackBufferWithTheBarOnSlotThree) {
  Bytes back;
  const ScreenShot shot = MenuScreen({}, &back);
  // Checked before the loop, which indexes `back` by screen offset.
  ASSERT_EQ(back.size(), display::kBackBufferBytes);
  for (int line = 95; line <= 309; ++line) {
    for (int column = 0; column < 80; ++column) {
      const bool bar = line >= 142 && line <= 156 && column >= 2 && column < 39;
      const int offset = line * kLine + column;
      // The bar inverts the page under it, so an empty byte shows as FFh there. The complement is
      // computed as an int and has to be cut back to a byte before comparing.
      const std::uint8_t expected = bar ? static_cast<std::uint8_t>(~back[offset]) : back[offset];
      ASSERT_EQ(shot.At(0, offset), expected) << "line " << line << " column " << column;
    }
  }
}

}  // namespace
}  // namespace krol_test
