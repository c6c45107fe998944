// Console font conversion: both font formats, the unicode-table mapping into code page 865
// order, refusals, and the embedded font against the installed console font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/common/cp865.h"
#include "tools/common/files.h"
#include "tools/font/psf_font.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Glyph g of a synthetic font: every row holds g's low byte, row 0 its high byte.
void AppendGlyph(Bytes& out, int g, int height = 16) {
  for (int row = 0; row < height; ++row) {
    out.push_back(static_cast<std::uint8_t>(row == 0 ? g >> 8 : g & 0xFF));
  }
}

int GlyphId(const font::GlyphTable& table, int code) {
  return table[code * 16] << 8 | table[code * 16 + 1];
}

Bytes Psf1(int glyphs, bool unicode, int height = 16) {
  Bytes out{0x36, 0x04, static_cast<std::uint8_t>((glyphs == 512 ? 1 : 0) | (unicode ? 2 : 0)),
            static_cast<std::uint8_t>(height)};
  for (int g = 0; g < glyphs; ++g) AppendGlyph(out, g, height);
  return out;
}

void Le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 512-glyph font whose glyph 511 - c shows code page 865 character c (UTF-8 unicode table).
Bytes ReversedPsf2() {
  Bytes out;
  Le32(out, 0x864AB572);
  Le32(out, 0);
  Le32(out, 32);
  Le32(out, 1);
  Le32(out, 512);
  Le32(out, 16);
  Le32(out, 16);
  Le32(out, 8);
  for (int g = 0; g < 512; ++g) AppendGlyph(out, g);
  for (int g = 0; g < 512; ++g) {
    const int code = 511 - g;
    if (code < 256) {
      const std::string utf8 = tools::EncodeUtf8(
          std::u32string(1, tools::Cp865ToUnicode(static_cast<std::uint8_t>(code))));
      out.insert(out.end(), utf8.begin(), utf8.end());
      out.push_back(0xFE);  // a sequence, to be skipped
      out.push_back('x');
    }
    out.push_back(0xFF);
  }
  return out;
}

std::optional<font::GlyphTable> Convert(const Bytes& file, std::string& error) {
  const auto parsed = font::ParsePsf(file, error);
  return parsed ? font::BuildGlyphTable(*parsed, error) : std::nullopt;
}

TEST(FontConversion, PlainFontIsTakenInItsOwnOrder) {
  std::string error;
  const auto table = Convert(Psf1(256, false), error);
  ASSERT_TRUE(table) << error;
  for (int code : {0x00, 0x41, 0x9B, 0xFE}) EXPECT_EQ(GlyphId(*table, code), code);
}

TEST(FontConversion, UnicodeTablePutsGlyphsInCodePage865Order) {
  std::string error;
  const auto table = Convert(ReversedPsf2(), error);
  ASSERT_TRUE(table) << error;
  for (int code : {0x01, 0x41, 0x86, 0x9B, 0x9D, 0xC4, 0xFE}) {
    EXPECT_EQ(GlyphId(*table, code), 511 - code) << code;
  }
}

TEST(FontConversion, RefusesWhatItCannotUse) {
  Bytes no_oslash = Psf1(256, true);
  for (int g = 0; g < 256; ++g) {  // a table that maps each glyph to ASCII "A" only
    no_oslash.push_back('A');
    no_oslash.push_back(0);
    no_oslash.push_back(0xFF);
    no_oslash.push_back(0xFF);
  }
  Bytes truncated = Psf1(256, false);
  truncated.resize(1000);
  const struct {
    Bytes file;
    const char* message;
  } cases[] = {{Psf1(256, false, 14), "not 8x16"},
               {truncated, "truncated"},
               {Bytes{1, 2, 3, 4, 5}, "not a PC Screen Font"},
               {no_oslash, "no glyph for code 01h"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Convert(c.file, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(FontConversion, EmbeddedFontIsTheConvertedConsoleFont) {
  const auto file = tools::ReadGzipFile(KROL_CONSOLE_FONT);
  ASSERT_TRUE(file);
  std::string error;
  const auto table = Convert(*file, error);
  ASSERT_TRUE(table) << error;
  EXPECT_TRUE(std::equal(table->begin(), table->end(), assets::kFont.begin()));

  auto glyph = [](int code) {
    return Bytes(assets::kFont.begin() + code * 16, assets::kFont.begin() + code * 16 + 16);
  };
  EXPECT_EQ(glyph(' '), Bytes(16, 0));
  // The Nordic letters are there and are not their plain neighbours.
  for (int code : {0x86, 0x8F, 0x91, 0x92, 0x9B, 0x9D}) EXPECT_NE(glyph(code), Bytes(16, 0));
  EXPECT_NE(glyph(0x9B), glyph('o'));
  EXPECT_NE(glyph(0x9D), glyph('O'));
  EXPECT_NE(glyph(0x86), glyph('a'));
}

}  // namespace
