// Display and magazine meet here by design: the column routines draw one character position of
// the 11 rows of a menu page or an article page, reading them from the magazine's MenuTable and
// ArticleTable.
#include "display/glyphs.h"

#include <array>

#include "display/page_buffer.h"
#include "display/program_data.h"
#include "display/rain.h"
#include "display/vga_access.h"
#include "magazine/article_pager.h"
#include "magazine/content.h"

namespace display {

namespace {
constexpr std::uint8_t kNoGlyph = 0xFF;
std::array<std::uint8_t, kGlyphTableBytes> g_glyph_table{};

bool Drawable(std::uint8_t code, std::uint16_t x, std::uint16_t stride) {
  return code != kNoGlyph && x < stride;
}

void PutRow(pc::FarPtr target, std::uint16_t stride, std::uint16_t x, int line, std::uint8_t bits) {
  pc::Poke8(pc::Offset(target, static_cast<std::uint16_t>(line * stride + x)), bits);
}

// Draws character k of row r at column X (marked rows) or X + 1, as the row's marker asks.
void DrawRowChar(const magazine::RowText& t, int r, int X, int k, bool bang_drawn) {
  if (t.length < k) return;
  const std::uint8_t c = t.At(k);
  if (c == magazine::kHeadingMark || c == magazine::kNoIndentMark || c == magazine::kEndMark) {
    return;
  }
  if (!bang_drawn && c == magazine::kEmptySlotMark) return;
  const std::uint16_t y = RowLine(r);
  if (t.BeginsWith(magazine::kHeadingMark)) {
    DrawTallGlyph(c, static_cast<std::uint16_t>(X), y, 1, kStride, BackBuffer);
  } else if (t.BeginsWith(magazine::kNoIndentMark)) {
    DrawGlyph(static_cast<std::uint16_t>(X), y, c, 1, kStride, BackBuffer);
  } else {
    DrawGlyph(static_cast<std::uint16_t>(X + 1), y, c, 1, kStride, BackBuffer);
  }
}
}  // namespace

void LoadFont() {
  const pc::FarPtr font = EmbeddedFont();
  for (std::uint16_t i = 0; i < kGlyphTableBytes; ++i) {
    g_glyph_table[i] = pc::Peek8(pc::Offset(font, i));
  }
}

std::uint8_t GlyphRow(std::uint8_t code, int row) {
  if (code == kNoGlyph) return 0;
  return g_glyph_table[code * 16 + row];
}

void DrawGlyph(std::uint16_t x, std::uint16_t y, std::uint8_t code, std::uint8_t planeMask,
               std::uint16_t stride, pc::FarPtr target) {
  SetMapMask(planeMask);
  if (!Drawable(code, x, stride)) return;
  // Text drawn over a dot on the screen replaces it: the dot must not erase the text later.
  const bool over_dots = target == kScreen && (planeMask & 1) != 0;
  for (int i = 0; i < 15; ++i) {
    PutRow(target, stride, x, y + i, GlyphRow(code, i));
    if (over_dots) RainCovered(static_cast<std::uint16_t>((y + i) * stride + x));
  }
}

void DrawTallGlyph(std::uint8_t code, std::uint16_t x, std::uint16_t y, std::uint8_t planeMask,
                   std::uint16_t stride, pc::FarPtr target) {
  SetMapMask(planeMask);
  if (!Drawable(code, x, stride)) return;
  // Rows 0..8 as they are, row 9 stretched over eleven lines, rows 10..14 as they are.
  for (int i = 0; i <= 8; ++i) PutRow(target, stride, x, y + i, GlyphRow(code, i));
  for (int i = 9; i <= 19; ++i) PutRow(target, stride, x, y + i, GlyphRow(code, 9));
  for (int i = 20; i <= 24; ++i) PutRow(target, stride, x, y + i, GlyphRow(code, i - 10));
}

void DrawText(std::uint16_t x, std::uint16_t y, std::uint8_t planeMask, std::string_view text,
              std::uint16_t stride, pc::FarPtr target) {
  const std::size_t length = text.size() < 255 ? text.size() : 255;
  for (std::size_t i = 0; i < length; ++i) {
    DrawGlyph(static_cast<std::uint16_t>(x + i), y, static_cast<std::uint8_t>(text[i]), planeMask,
              stride, target);
  }
}

void DrawMenuColumn(int X, int k, int page) {
  for (int r = 1; r <= magazine::kPageRows; ++r) {
    DrawRowChar(magazine::MenuRow(page, r), r, X, k, false);
  }
}

void DrawArticleColumn(int X, int k, int page) {
  for (int r = 1; r <= magazine::kPageRows; ++r) {
    DrawRowChar(magazine::ArticleRow(page, r), r, X, k, true);
  }
}

void ResetGlyphs() {
  g_glyph_table.fill(0);
}

}  // namespace display
