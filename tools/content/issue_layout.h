// The bytes that carry meaning in the magazine's content block, and the shape this issue's block
// must have (the menu and pager rely on it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace content {

inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kEnd = 0x7F;          // ends the menu section and each article
inline constexpr std::uint8_t kArticleMark = 0x7E;  // "~", starts an article
inline constexpr std::uint8_t kHeading = 0xC8;      // first byte of a heading
inline constexpr std::uint8_t kUnindented = 0xC9;   // first byte of a row drawn without indent
inline constexpr std::uint8_t kEmptySlot = 0x21;    // "!", first byte of a menu row never selected
inline constexpr std::uint8_t kRule = 0xC4;         // horizontal box line
inline constexpr std::uint8_t kMenuKeptLow = 0x20;  // the menu keeps bytes 20h..CAh only
inline constexpr std::uint8_t kMenuKeptHigh = 0xCA;

inline constexpr int kRowsPerPage = 11;
inline constexpr int kMaxRowBytes = 40;     // what a menu or article row can hold
inline constexpr int kTypesetColumns = 36;  // visible width that articles are set to
inline constexpr int kMaxMenuPages = 20;
inline constexpr int kMaxArticles = 500;

struct FixedHeading {
  int page;
  int row;
  bool empty;  // no text after the C8h
};

struct IssueLayout {
  std::size_t block_bytes;
  int menu_lines;  // the last one ends with 7Fh, the others with LF
  int headings;
  int pages;
  int slots;
  int max_menu_line_bytes;
  int min_long_articles;  // articles longer than one page pair
  std::vector<FixedHeading> fixed_headings;
};

// Page 1 opens with a heading so the bar starts on slot 3; the empty heading on row 11 of page 2
// gets no blank row, so page 3 begins with a heading on row 1.
inline IssueLayout ThisIssue() {
  return IssueLayout{19918, 59, 8, 6, 66, 29, 3, {{1, 1, false}, {2, 11, true}, {3, 1, false}}};
}

}  // namespace content
