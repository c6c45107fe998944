// Glyph drawing into a plane image and the column routines' placement rules.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/vga_access.h"
#include "magazine/article_pager.h"
#include "stage.h"

namespace krol_test {
namespace {

// The font holds 16 bytes per character, one byte per row of eight pixels, so `row` must be 0 to
// 15. For 'A' (65) the rows start at byte 1040.
std::uint8_t Glyph(std::uint8_t code, int row) {
  return assets::kFont[code * 16 + row];
}

// The back buffer after `draw`, which runs on a staged screen with a buffer full of 0AAh.
Bytes BufferAfter(const std::function<void()>& draw, const Bytes& content = Content({"x"}, {""})) {
  // Each call gets a harness of its own, so nothing drawn by one call can show up in the next.
  ProgramHarness h;
  h.WriteFile("Shit.Stf", content);
  Bytes buffer;
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    // With 0AAh everywhere, a blank row written over the buffer shows up just as a drawn pixel
    // does; a zero fill would hide it.
    display::FillBytes(display::BackBuffer, 0xAA, display::kBackBufferBytes);
    draw();
    const std::uint8_t* ram = h.machine().Ram() + display::BackBuffer.Linear();
    // Copied out while the body is still running, so the result outlives the harness and its
    // memory.
    buffer.assign(ram, ram + display::kBackBufferBytes);
  }),
            0);
  return buffer;
}

TEST(Glyphs, PlainGlyphWritesRowsZeroToFourteen) {
  const Bytes b = BufferAfter([] { display::DrawGlyph(5, 100, 'A', 1, 80, display::BackBuffer); });
  for (int row = 0; row < 15; ++row) EXPECT_EQ(b[(100 + row) * 80 + 5], Glyph('A', row)) << row;
  EXPECT_EQ(b[115 * 80 + 5], 0xAA);
  EXPECT_EQ(b[99 * 80 + 5], 0xAA);
  EXPECT_EQ(b[100 * 80 + 6], 0xAA);
}

TEST(Glyphs, TallGlyphStretchesRowNine) {
  const Bytes b =
      BufferAfter([] { display::DrawTallGlyph('W', 7, 200, 1, 80, display::BackBuffer); });
  for (int line = 0; line < 25; ++line) {
    const int row = line <= 8 ? line : line <= 19 ? 9 : line - 10;
    EXPECT_EQ(b[(200 + line) * 80 + 7], Glyph('W', row)) << line;
  }
  EXPECT_EQ(b[225 * 80 + 7], 0xAA);
}

TEST(Glyphs, NothingIsDrawnForCode255OrOffTheLine) {
  const Bytes untouched(display::kBackBufferBytes, 0xAA);
  EXPECT_EQ(BufferAfter([] { display::DrawGlyph(5, 100, 0xFF, 1, 80, display::BackBuffer); }),
            untouched);
  EXPECT_EQ(BufferAfter([] { display::DrawTallGlyph(0xFF, 5, 100, 1, 80, display::BackBuffer); }),
            untouched);
  // Columns run from 0 to 79. Column 80 would be byte 0 of the next line, so without the limit the
  // glyph would appear at the left edge, one line lower.
  EXPECT_EQ(BufferAfter([] { display::DrawGlyph(80, 100, 'A', 1, 80, display::BackBuffer); }),
            untouched);
  EXPECT_EQ(BufferAfter([] { display::DrawText(3, 100, 1, "", 80, display::BackBuffer); }),
            untouched);
}

// Positions past a row's end draw nothing, not even a blank glyph over what is there.
TEST(Glyphs, ColumnsPastTheRowEndLeaveTheBufferAlone) {
  const Bytes untouched(display::kBackBufferBytes, 0xAA);
  const Bytes menu = Content({"ab", "", "\xC8"}, {""});
  EXPECT_EQ(BufferAfter(
                [] {
                  // Position 3 is the first one past "ab", the longest row on page 1. The heading
                  // row holds its marker alone, so it has nothing to draw either.
                  for (int k = 3; k <= 40; ++k) display::DrawMenuColumn(k + 1, k, 1);
                  // Page 2 has no rows at all in this content, so every position must be skipped
                  // from the first one on.
                  for (int k = 1; k <= 40; ++k) display::DrawMenuColumn(k + 41, k, 2);
                },
                menu),
            untouched);
  const Bytes article = Content({"x"}, {Rows({"ab", "", "\xC8"})});
  EXPECT_EQ(BufferAfter(
                [] {
                  // The article columns draw from the loaded article, so it must be loaded before
                  // the first of them.
                  magazine::LoadArticle(1);
                  for (int k = 3; k <= 40; ++k) display::DrawArticleColumn(k, k, 1);
                  for (int k = 1; k <= 40; ++k) display::DrawArticleColumn(k + 40, k, 2);
                },
                article),
            untouched);
}

TEST(Glyphs, TextIsOneGlyphPerColumn) {
  const Bytes b =
      BufferAfter([] { display::DrawText(10, 150, 1, "Hi!", 80, display::BackBuffer); });
  for (int row = 0; row < 15; ++row) {
    EXPECT_EQ(b[(150 + row) * 80 + 10], Glyph('H', row));
    EXPECT_EQ(b[(150 + row) * 80 + 11], Glyph('i', row));
    EXPECT_EQ(b[(150 + row) * 80 + 12], Glyph('!', row));
  }
}

TEST(Glyphs, ScreenTextGoesToTheMaskedPlanesOnly) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    // The mask 0Ah is binary 1010, which selects planes 1 and 3. Plane 0 is checked as one that
    // must stay empty.
    display::DrawText(20, 200, 0x0A, "Q", 80, display::kScreen);
    const ScreenShot shot = TakeScreenShot(h.pc());
    for (int row = 0; row < 15; ++row) {
      const int offset = (200 + row) * 80 + 20;
      EXPECT_EQ(shot.At(1, offset), Glyph('Q', row));
      EXPECT_EQ(shot.At(3, offset), Glyph('Q', row));
      EXPECT_EQ(shot.At(0, offset), 0);
    }
  }),
            0);
}

TEST(Glyphs, MenuColumnPlacesEachKindOfRow) {
  // Row 1: plain item; row 2: "!" row with text; row 3: C9h row; row 4: heading (row 5 is its
  // blank row); row 6: a row holding the never-drawn bytes.
  const Bytes content = Content({"ab", "!cd",
                                 "\xC9"
                                 "ef",
                                 "\xC8"
                                 "GH",
                                 "x\xC8\xC9!y"},
                                {""});
  // With the column argument k + 1, plain and "!" rows put position k at column k + 2, while rows
  // starting with C8h or C9h put it at k + 1. That shift makes up for the undrawn marker: 'a'
  // (position 1) and 'e' (position 2) both land in column 3.
  const std::vector<std::tuple<int, int, int, std::uint8_t, bool>> cases = {
      // row, k, column on the left page, code, tall
      {1, 1, 3, 'a', false}, {1, 2, 4, 'b', false}, {2, 2, 4, 'c', false}, {2, 3, 5, 'd', false},
      {3, 2, 3, 'e', false}, {3, 3, 4, 'f', false}, {4, 2, 3, 'G', true},  {4, 3, 4, 'H', true},
      {6, 1, 3, 'x', false}, {6, 5, 7, 'y', false},
  };
  const Bytes b = BufferAfter(
      [] {
        // Replaces the 0AAh fill with zeros, because the last loop recognises an undrawn column by
        // its zero bytes.
        display::FillBytes(display::BackBuffer, 0, display::kBackBufferBytes);
        for (int k = 1; k <= 40; ++k) display::DrawMenuColumn(k + 1, k, 1);
      },
      content);
  for (const auto& [row, k, column, code, tall] : cases) {
    const int top = 85 + 19 * row;
    for (int line = 0; line < (tall ? 25 : 15); ++line) {
      const int glyph_row = !tall || line <= 8 ? line : line <= 19 ? 9 : line - 10;
      ASSERT_EQ(b[(top + line) * 80 + column], Glyph(code, glyph_row))
          << "row " << row << " position " << k << " line " << line;
    }
  }
  // "!" and the markers are never drawn in the menu: their columns stay empty.
  for (const auto& [row, column] : {std::pair{2, 3}, std::pair{6, 4}, std::pair{6, 5},
                                    std::pair{6, 6}, std::pair{4, 2}, std::pair{3, 2}}) {
    // Columns 3 to 6 in this list are where "!" or a marker would fall as a plain character;
    // column 2 is where the leading C8h and C9h of rows 4 and 3 would fall.
    for (int line = 0; line < 15; ++line) {
      ASSERT_EQ(b[(85 + 19 * row + line) * 80 + column], 0) << "row " << row << " col " << column;
    }
  }
}

TEST(Glyphs, ArticleColumnDrawsBangAndClipsAtTheRightEdge) {
  // Forty characters are two more than fit: from column argument k + 40, position k lands at
  // column k + 41, so position 38 takes column 79, the last one.
  std::string long_row(40, 'z');
  const Bytes content = Content({"x"}, {Rows({"!bang", long_row})});
  ProgramHarness h;
  h.WriteFile("Shit.Stf", content);
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::LoadArticle(1);
    display::FillBytes(display::BackBuffer, 0, display::kBackBufferBytes);
    for (int k = 1; k <= 40; ++k) display::DrawArticleColumn(k + 40, k, 1);
    const std::uint8_t* b = h.machine().Ram() + display::BackBuffer.Linear();
    for (int line = 0; line < 15; ++line) {
      // Unlike the menu, an article row draws its leading "!", here as position 1 at column 42.
      EXPECT_EQ(b[(104 + line) * 80 + 42], Glyph('!', line));
      // Row 2's positions 39 and 40 would fall at columns 80 and 81: the next line's start
      // stays empty.
      EXPECT_EQ(b[(123 + line) * 80 + 79], Glyph('z', line));
      // The byte after column 79 is column 0 of the following line, hence 124 instead of 123: this
      // is where an unclipped position 39 would go.
      EXPECT_EQ(b[(124 + line) * 80 + 0], 0);
      EXPECT_EQ(b[(124 + line) * 80 + 1], 0);
    }
  }),
            0);
}

}  // namespace
}  // namespace krol_test
