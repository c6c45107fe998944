/*
 * Turns UTF-8 source text into numbered lines and those into code page 865 bytes. SplitSourceLines
 * decodes the whole file first and cuts the result into lines; ToCp865 then converts one piece of
 * text under the rules of the place it goes to. Both add messages to the caller's list and return
 * what they could use, so callers must look at the list before relying on the result.
 */
#include "tools/content/source_text.h"

#include <cstdio>

#include "tools/common/cp865.h"
#include "tools/content/issue_layout.h"

namespace content {

std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line);
}

std::vector<SourceLine> SplitSourceLines(std::string_view utf8, const std::string& file,
                                         std::vector<std::string>& errors) {
  const tools::Utf8Result decoded = tools::DecodeUtf8(utf8);
  std::u32string_view text = decoded.text;
  std::vector<SourceLine> lines;
  int number = 0;
  while (!text.empty()) {
    // Comment lines are counted before they are dropped, so the numbers match the file.
    ++number;
    const std::size_t end = text.find(U'\n');
    std::u32string line(text.substr(0, end));
    text.remove_prefix(end == std::u32string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.back() == U'\r' || line.back() == U' ')) line.pop_back();
    if (!line.empty() && line.front() == U'%') continue;
    lines.push_back(SourceLine{number, std::move(line)});
  }
  if (decoded.error_offset) {
    errors.push_back(Where(file, number + 1) + ": malformed UTF-8 at byte " +
                     std::to_string(*decoded.error_offset));
  }
  return lines;
}

std::vector<std::uint8_t> ToCp865(std::u32string_view text, TextUse use, const std::string& where,
                                  std::vector<std::string>& errors) {
  std::vector<std::uint8_t> bytes;
  for (char32_t ch : text) {
    const auto byte = tools::UnicodeToCp865(ch);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    std::string problem;
    // Tested first because the branches below read *byte.
    if (!byte) {
      problem = std::string("character ") + code + " is not in code page 865";
    } else if (ch == U'\t') {
      problem = "tab character: use spaces";
    } else if (*byte < 0x20 || *byte == kEnd || *byte == 0xFF) {
      problem = std::string("character ") + code + " is never drawn";
    } else if (*byte == kHeading || *byte == kUnindented) {
      problem = std::string("character ") + code + " is a markup byte; use the markup";
    } else if (use == TextUse::kArticle && *byte == kArticleMark) {
      problem = "\"~\" would start a new article";
    } else if (use == TextUse::kMenu && *byte > kMenuKeptHigh) {
      problem = std::string("character ") + code + " is dropped by the menu";
    } else if (use == TextUse::kMenu && *byte == kEmptySlot) {
      // Refused anywhere in the text, not just at its start; ParseMenu adds the 21h of a "!" row
      // itself.
      problem = "\"!\" is never drawn in the menu";
    }
    if (!problem.empty()) {
      errors.push_back(where + ": " + problem);
      // The character is left out and the rest still checked, so one call reports them all.
      continue;
    }
    bytes.push_back(*byte);
  }
  return bytes;
}

}  // namespace content
