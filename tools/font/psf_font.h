// Console fonts in the PC Screen Font formats (versions 1 and 2) and their conversion into the
// magazine's glyph table: 255 glyphs of 8x16 in code page 865 order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace font {

inline constexpr int kGlyphCount = 255;
inline constexpr int kGlyphBytes = 16;
using GlyphTable = std::array<std::uint8_t, kGlyphCount * kGlyphBytes>;

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytes_per_glyph = 0;
  std::vector<std::uint8_t> glyphs;            // glyph i at i * bytes_per_glyph
  std::vector<std::vector<char32_t>> unicode;  // per glyph: the single characters it shows
  bool has_unicode_table = false;
  int glyph_count() const { return bytes_per_glyph ? int(glyphs.size()) / bytes_per_glyph : 0; }
};

std::optional<PsfFont> ParsePsf(std::span<const std::uint8_t> bytes, std::string& error);

// With a unicode table, each code page 865 character takes the glyph that the table gives it;
// without one the font is taken to be in code page 865 order already. Fails on fonts that are
// not 8x16 or that lack a glyph for a character.
std::optional<GlyphTable> BuildGlyphTable(const PsfFont& font, std::string& error);

}  // namespace font
