// The editable article format, typeset into pager rows of at most 36 visible columns.
//
//   # T I T L E     heading row (C8h), always followed by an empty row and never put on the
//                   last row of a page (it would be cut off there)
//   text lines      a paragraph: joined and wrapped at 36 columns; a blank line ends it
//   a title         a line right above a rule stays as written (for spaced-out titles)
//   * text          a list item: wrapped with a hanging indent
//   | text          a row exactly as written (one space after "|" is dropped)
//   > text          a row as written, drawn without the indent (C9h)
//   ^ text          a centred row
//   ---- / ====     a rule of C4h / CDh, as long as written
//   @page           the next row starts a new page
//   @filler         this article takes the padding that brings the block to its exact size
//   \text           a paragraph line that begins with one of the markers above
//   % ...           a comment
//
// Empty rows never open a page and never end an article; runs of them collapse into one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct Article {
  std::vector<std::vector<std::uint8_t>> rows;  // without line ends and without the 7Fh
  bool filler = false;
};

Article TypesetArticle(std::string_view utf8, const std::string& file,
                       std::vector<std::string>& errors);

}  // namespace content
