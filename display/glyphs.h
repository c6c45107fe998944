// Text from the 8x16 glyph table: plain glyphs of 15 lines, tall glyphs of 25 lines for
// headings, strings of plain glyphs, and the column routines that draw one character position of
// all 11 rows of a menu or article page into the back buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace display {

inline constexpr std::uint16_t kGlyphTableBytes = 4080;  // codes 0..254, 16 bytes each

// Fills the glyph table from the built-in font.
void LoadFont();
std::uint8_t GlyphRow(std::uint8_t code, int row);

// Code 255 has no glyph, and a column at or beyond the stride is off the line: neither draws.
void DrawGlyph(std::uint16_t x, std::uint16_t y, std::uint8_t code, std::uint8_t planeMask,
               std::uint16_t stride, pc::FarPtr target);
void DrawTallGlyph(std::uint8_t code, std::uint16_t x, std::uint16_t y, std::uint8_t planeMask,
                   std::uint16_t stride, pc::FarPtr target);
// At most 255 characters are drawn.
void DrawText(std::uint16_t x, std::uint16_t y, std::uint8_t planeMask, std::string_view text,
              std::uint16_t stride, pc::FarPtr target);

// Top line of page row r (1..11).
constexpr std::uint16_t RowLine(int r) {
  return static_cast<std::uint16_t>(85 + 19 * r);
}

// Character position k (1..40) of every row of menu page `page` at base column X.
void DrawMenuColumn(int X, int k, int page);
// The same for article page `page` of the article table ("!" is an ordinary character there).
void DrawArticleColumn(int X, int k, int page);

void ResetGlyphs();

}  // namespace display
