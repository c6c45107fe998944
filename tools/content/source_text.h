// Turning the editable UTF-8 sources of the magazine into code page 865 rows, with errors that
// name the file and line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct SourceLine {
  int number;           // 1-based line number in its file
  std::u32string text;  // without the line end and trailing blanks
};

// Splits a UTF-8 file into lines (LF or CR LF ends), dropping comment lines (first character
// "%"). A malformed UTF-8 sequence is reported and ends the file there.
std::vector<SourceLine> SplitSourceLines(std::string_view utf8, const std::string& file,
                                         std::vector<std::string>& errors);

enum class TextUse { kMenu, kArticle };

// The code page 865 bytes of `text`. Reports characters that the code page lacks and those
// that would act as markup or never be drawn where the text goes (tabs and other control
// characters, "~" in articles, the marker glyphs C8h and C9h, bytes the menu drops or never
// draws).
std::vector<std::uint8_t> ToCp865(std::u32string_view text, TextUse use, const std::string& where,
                                  std::vector<std::string>& errors);

std::string Where(const std::string& file, int line);

}  // namespace content
