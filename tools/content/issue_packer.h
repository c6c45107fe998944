// Packs the editable issue (menu.txt and articles/*.txt) into the content block and checks it.
//
// Exact size: the block must be exactly as long as the layout says. The packer lays out the
// text, then pads the one article marked "@filler" with trailing spaces on its text rows (up to
// 36 columns, from its last rows up), which changes nothing on screen. When the text is too long,
// or too short for the filler to make up the difference, packing fails and says how many bytes
// to remove or add.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/content/content_check.h"
#include "tools/content/issue_layout.h"

namespace content {

struct IssueSources {
  std::string menu;                             // menu.txt
  std::map<std::string, std::string> articles;  // name -> articles/<name>.txt
};

struct PackResult {
  std::vector<std::uint8_t> block;
  std::vector<std::string> errors;  // empty when the block is good
  BlockReport report;               // the packed block read back
  std::size_t padding = 0;          // spaces added to the filler article
  std::size_t spare = 0;            // further spaces the filler could take
  std::string map;                  // the menu as slots and pages, for the author
  bool ok() const { return errors.empty(); }
};

PackResult PackIssue(const IssueSources& sources, const IssueLayout& layout);

// Reads <dir>/menu.txt and every <dir>/articles/*.txt.
bool LoadIssueSources(const std::string& dir, IssueSources& sources,
                      std::vector<std::string>& errors);

}  // namespace content
