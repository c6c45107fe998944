// The issue's text as the magazine itself reads it: the content file indexed by the program's own
// content code and its articles loaded by the program's own article loader (on an emulated PC,
// through DOS, one seek and one byte at a time), without the elite letter case. The rows are
// code page 865 bytes with their markup, exactly as the program keeps them for drawing.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "magazine/row_text.h"

namespace krol_app {

using PageRows = std::array<magazine::RowText, magazine::kPageRows>;

struct IssueArticle {
  int page = 0;  // the menu page and row of its item
  int row = 0;
  std::vector<PageRows> pages;
};

struct IssueText {
  std::vector<PageRows> menu_pages;    // pages 1.. up to the last one with any row
  std::vector<IssueArticle> articles;  // one for every menu item, in menu order
};

struct IssueRead {
  IssueText text;
  std::string error;  // empty when the content could be read
  bool ok() const { return error.empty(); }
};

// Reads a content file, or the issue the program carries when `content_file` is empty. The
// content is read from a private copy in a temporary directory, so the file itself is only
// read.
IssueRead ReadIssue(const std::optional<std::filesystem::path>& content_file);

}  // namespace krol_app
