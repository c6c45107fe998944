// The editable menu: one source line per menu line.
//
//   # T I T L E          heading (C8h and the text); "#" alone is an empty heading
//   !text                a row that is never selected, text as written ("!" alone: a gap)
//   Item text | name     an item; its article is articles/<name>.txt
//   > Item text | name   an item drawn without the indent (C9h)
//
// Blank lines and lines beginning with "%" are skipped. One space after "#" or ">" is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/content/content_check.h"

namespace content {

struct MenuLine {
  SlotKind kind;                    // kItem, kHeading or kEmpty
  std::vector<std::uint8_t> bytes;  // the line as the block holds it, without its end
  std::string article;              // items only
  int source_line;
};

std::vector<MenuLine> ParseMenu(std::string_view utf8, const std::string& file,
                                const IssueLayout& layout, std::vector<std::string>& errors);

}  // namespace content
