/*
 * Reads a console font from memory and rearranges its glyphs for the magazine. ParsePsf recognises
 * the format by its first bytes, checks the sizes, copies the glyph bitmaps and lets ReadTable1 or
 * ReadTable2 fill the list of characters for each glyph. BuildGlyphTable takes that result and
 * picks one glyph for each code from 0 to 254. Both give nullopt and a message in error when they
 * fail.
 */
#include "tools/font/psf_font.h"

#include <algorithm>
#include <cstdio>

#include "tools/common/cp865.h"

namespace font {

namespace {

// Little-endian. The top byte is widened first, since shifting it by 24 as an int could reach the
// sign bit. The caller makes sure that four bytes are there.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Version 1: 16-bit code points, FFFEh opens a sequence (skipped), FFFFh ends a glyph's entry.
bool ReadTable1(std::span<const std::uint8_t> table, PsfFont& font) {
  std::size_t glyph = 0;
  bool in_sequence = false;
  for (std::size_t i = 0; i + 1 < table.size() && glyph < font.unicode.size(); i += 2) {
    const char32_t value = table[i] | (table[i + 1] << 8);
    if (value == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (value == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      font.unicode[glyph].push_back(value);
    }
  }
  // False when the table ends before each glyph had its FFFFh; bytes after the last entry are
  // ignored.
  return glyph == font.unicode.size();
}

// Version 2: UTF-8, FEh opens a sequence (skipped), FFh ends a glyph's entry.
bool ReadTable2(std::span<const std::uint8_t> table, PsfFont& font) {
  std::size_t glyph = 0;
  std::size_t i = 0;
  while (i < table.size() && glyph < font.unicode.size()) {
    std::size_t end = i;
    while (end < table.size() && table[end] != 0xFF) ++end;
    if (end == table.size()) return false;
    // An absolute index, equal to end when there is no FEh. The entry 41 FE 41 CC 8A FF yields
    // only U+0041. FEh and FFh do not occur in UTF-8, so searching by byte cannot cut a character.
    const std::size_t sequences =
        std::find(table.begin() + i, table.begin() + end, 0xFE) - table.begin();
    const std::string_view singles(reinterpret_cast<const char*>(table.data() + i), sequences - i);
    const tools::Utf8Result decoded = tools::DecodeUtf8(singles);
    if (decoded.error_offset) return false;
    font.unicode[glyph].assign(decoded.text.begin(), decoded.text.end());
    ++glyph;
    i = end + 1;
  }
  return glyph == font.unicode.size();
}

}  // namespace

std::optional<PsfFont> ParsePsf(std::span<const std::uint8_t> bytes, std::string& error) {
  PsfFont font;
  std::size_t header = 0;
  std::size_t count = 0;
  int version = 0;
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    version = 1;
    const std::uint8_t mode = bytes[2];
    header = 4;
    font.width = 8;
    font.height = bytes[3];
    font.bytes_per_glyph = bytes[3];
    count = (mode & 0x01) ? 512 : 256;
    font.has_unicode_table = (mode & 0x06) != 0;
  } else if (bytes.size() >= 32 && Le32(bytes, 0) == 0x864AB572) {
    version = 2;
    header = Le32(bytes, 8);
    font.has_unicode_table = (Le32(bytes, 12) & 1) != 0;
    count = Le32(bytes, 16);
    font.bytes_per_glyph = static_cast<int>(Le32(bytes, 20));
    font.height = static_cast<int>(Le32(bytes, 24));
    font.width = static_cast<int>(Le32(bytes, 28));
    // Rows are padded to whole bytes: 8x16 needs 16 * 1 = 16 bytes, 9x16 needs 16 * 2 = 32.
    if (font.bytes_per_glyph != font.height * ((font.width + 7) / 8) || count > 65536) {
      error = "inconsistent PSF2 header";
      return std::nullopt;
    }
  } else {
    error = "not a PC Screen Font";
    return std::nullopt;
  }
  // For a version 1 font with 256 glyphs of 16 bytes this is 4 + 4096 = 4100, where the unicode
  // table begins if there is one.
  const std::size_t glyph_end = header + count * font.bytes_per_glyph;
  if (font.bytes_per_glyph <= 0 || glyph_end > bytes.size()) {
    error = "the font file is truncated";
    return std::nullopt;
  }
  font.glyphs.assign(bytes.begin() + header, bytes.begin() + glyph_end);
  if (font.has_unicode_table) {
    font.unicode.resize(count);
    const auto table = bytes.subspan(glyph_end);
    if (!(version == 1 ? ReadTable1(table, font) : ReadTable2(table, font))) {
      error = "the font's unicode table is truncated or malformed";
      return std::nullopt;
    }
  }
  return font;
}

std::optional<GlyphTable> BuildGlyphTable(const PsfFont& font, std::string& error) {
  if (font.width != 8 || font.height != kGlyphBytes) {
    error = "the font is " + std::to_string(font.width) + "x" + std::to_string(font.height) +
            ", not 8x16";
    return std::nullopt;
  }
  // Zeroed, so code 0 stays blank when it is skipped below.
  GlyphTable table{};
  for (int code = 0; code < kGlyphCount; ++code) {
    int glyph = code;
    if (font.has_unicode_table) {
      const char32_t wanted = tools::Cp865ToUnicode(static_cast<std::uint8_t>(code));
      glyph = -1;
      // The first glyph that lists the character wins.
      for (std::size_t g = 0; g < font.unicode.size() && glyph < 0; ++g) {
        const auto& chars = font.unicode[g];
        if (std::find(chars.begin(), chars.end(), wanted) != chars.end()) glyph = int(g);
      }
      if (glyph < 0 && code == 0) continue;  // NUL is blank on the PC; few tables list it
      if (glyph < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "the font has no glyph for code %02Xh (U+%04X)", code,
                      static_cast<unsigned>(wanted));
        error = text;
        return std::nullopt;
      }
    } else if (glyph >= font.glyph_count()) {
      error = "the font has fewer than 255 glyphs";
      return std::nullopt;
    }
    // The size check above makes 16 bytes the stride on both sides: code 41h goes to offset 65 *
    // 16 = 1040.
    std::copy_n(font.glyphs.begin() + glyph * kGlyphBytes, kGlyphBytes,
                table.begin() + code * kGlyphBytes);
  }
  return table;
}

}  // namespace font
