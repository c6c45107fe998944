// Reads a packed content block the way the magazine does (menu index, article index, article
// rows) and checks it against the rules the menu and pager rely on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/content/issue_layout.h"

namespace content {

enum class SlotKind {
  kItem,     // a selectable menu line; its article has text
  kHeading,  // a line that begins with C8h
  kBlank,    // the automatic "!" row under a heading
  kEmpty,    // a line that begins with "!"
};

struct MenuSlot {
  SlotKind kind;
  std::vector<std::uint8_t> text;  // as the menu table holds it (at most 40 bytes)
};

struct ArticleInfo {
  std::size_t start = 0;                        // offset of its "~"
  std::vector<std::vector<std::uint8_t>> rows;  // as the pager stores them (7Fh in the last)
  int pages = 1;
  bool has_text = false;
};

struct BlockReport {
  std::vector<std::string> errors;
  int menu_lines = 0;  // lines of the menu section, the last one ended by 7Fh
  int line_feeds = 0;
  int headings = 0;
  std::vector<MenuSlot> slots;  // slot s at index s - 1
  std::vector<ArticleInfo> articles;
  int long_articles = 0;  // longer than one page pair
  bool ok() const { return errors.empty(); }
};

BlockReport CheckBlock(std::span<const std::uint8_t> block, const IssueLayout& layout);

// Whether menu slot `slot` (1-based) can carry the selection bar: its row does not begin with
// "!" or C8h and the row before it is not a heading. Slots past the table are empty rows.
bool SlotSelectable(const std::vector<MenuSlot>& slots, int slot);

}  // namespace content
