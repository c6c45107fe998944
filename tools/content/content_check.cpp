/*
 * Replays how the menu and pager read a packed block and collects each broken rule as a message.
 * ReadMenu builds the slot table and finds where the menu ends; CheckMenuShape then judges that
 * table, and ReadArticles pairs articles with its slots by position. They share one BlockReport,
 * so the order matters: the later steps rely on the slots and line feed count the first one left
 * there. If the menu has no end mark, just the block size is still checked.
 */
#include "tools/content/content_check.h"

#include <algorithm>
#include <cstdio>

namespace content {

namespace {

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

// Empty text gives 0, which matches neither marker.
std::uint8_t FirstByte(const std::vector<std::uint8_t>& text) {
  return text.empty() ? std::uint8_t{0} : text.front();
}

// Decided by the first byte alone, so an empty line counts as an item and will need an article
// with text.
SlotKind KindOfLine(const std::vector<std::uint8_t>& text) {
  if (FirstByte(text) == kHeading) return SlotKind::kHeading;
  if (FirstByte(text) == kEmptySlot) return SlotKind::kEmpty;
  return SlotKind::kItem;
}

struct MenuPhase {
  std::size_t end = 0;  // offset of the 7Fh that ends the menu section
};

// The menu section as the program indexes it: bytes 20h..CAh kept, LF ends a line, a heading
// gets an automatic "!" row unless it sits on row 11.
bool ReadMenu(std::span<const std::uint8_t> block, const IssueLayout& layout, BlockReport& report,
              MenuPhase& phase) {
  const auto end = std::find(block.begin(), block.end(), kEnd);
  if (end == block.end()) {
    report.errors.push_back("the menu section has no 7Fh to end it");
    return false;
  }
  phase.end = static_cast<std::size_t>(end - block.begin());

  std::vector<std::uint8_t> line;
  std::size_t line_start = 0;
  int row = 1;
  // Clips to the row size of the menu table. Longer lines are reported against the layout's own
  // limit, from their length in the block.
  auto place = [&](SlotKind kind, std::vector<std::uint8_t> text) {
    if (text.size() > kMaxRowBytes) text.resize(kMaxRowBytes);
    report.slots.push_back(MenuSlot{kind, std::move(text)});
  };
  // Runs up to and including the 7Fh, which closes the last line the way LF closes the others.
  for (std::size_t pos = 0; pos <= phase.end; ++pos) {
    const std::uint8_t b = block[pos];
    const int number = report.menu_lines + 1;
    if (b >= kMenuKeptLow && b <= kMenuKeptHigh) {
      if (b == kEmptySlot && !line.empty()) {
        report.errors.push_back("menu line " + std::to_string(number) +
                                ": a \"!\" after the first byte is never drawn");
      }
      // 7Fh lies within the kept range, so the last line's slot text ends with it.
      line.push_back(b);
    } else if (b != kLf && b != kCr) {
      report.errors.push_back("menu line " + std::to_string(number) + ": byte " + Hex(b) +
                              " is dropped by the menu");
    }
    if (b == kCr && (pos + 1 > phase.end || block[pos + 1] != kLf)) {
      report.errors.push_back("menu line " + std::to_string(number) + ": CR without LF");
    }
    if (b != kLf && b != kEnd) continue;

    const bool last = b == kEnd;
    // Leaves out the line end: the CR before an LF, or nothing before the 7Fh.
    const std::size_t text_end = last ? pos : pos - 1;
    if (!last && (pos == 0 || block[pos - 1] != kCr)) {
      report.errors.push_back("menu line " + std::to_string(number) + " does not end with CR LF");
    }
    if (last && pos > 0 && block[pos - 1] == kCr) {
      report.errors.push_back("the last menu line has a CR before its 7Fh");
    }
    // Counted in block positions, so bytes the menu drops are included. An LF straight after the
    // previous line's LF puts text_end one below line_start; the test makes that length 0 instead
    // of a wrapped value.
    const std::size_t text_bytes = text_end >= line_start ? text_end - line_start : 0;
    if (text_bytes > static_cast<std::size_t>(layout.max_menu_line_bytes)) {
      report.errors.push_back("menu line " + std::to_string(number) + " has " +
                              std::to_string(text_bytes) + " bytes, more than " +
                              std::to_string(layout.max_menu_line_bytes));
    }
    const SlotKind kind = KindOfLine(line);
    if (kind == SlotKind::kHeading) ++report.headings;
    place(kind, line);
    ++report.menu_lines;
    if (!last) {
      ++report.line_feeds;
      ++row;
      // A heading on row 10 makes row 11 here, so its blank row fills the page. A heading on row
      // 11 makes row 12, gets no blank row, and the next line opens a new page. A heading that
      // ends the menu gets none either.
      if (kind == SlotKind::kHeading && row <= kRowsPerPage) {
        place(SlotKind::kBlank, {kEmptySlot});
        ++row;
      }
      if (row > kRowsPerPage) row = 1;
    }
    line.clear();
    line_start = pos + 1;
  }
  return true;
}

// Works on the slot table, which holds the automatic blank rows too; this is why the line count
// and the slot count are compared with the layout separately.
void CheckMenuShape(const IssueLayout& layout, BlockReport& report) {
  auto& errors = report.errors;
  const int slots = static_cast<int>(report.slots.size());
  // Rounds up: 23 slots give 33 / 11 = 3 pages.
  const int pages = (slots + kRowsPerPage - 1) / kRowsPerPage;
  if (report.menu_lines != layout.menu_lines) {
    errors.push_back("the menu has " + std::to_string(report.menu_lines) + " lines, not " +
                     std::to_string(layout.menu_lines));
  }
  if (report.headings != layout.headings) {
    errors.push_back("the menu has " + std::to_string(report.headings) + " headings, not " +
                     std::to_string(layout.headings));
  }
  if (slots != layout.slots || pages != layout.pages) {
    errors.push_back("the menu fills " + std::to_string(slots) + " slots on " +
                     std::to_string(pages) + " pages, not " + std::to_string(layout.slots) +
                     " on " + std::to_string(layout.pages));
  }
  if (pages > kMaxMenuPages) errors.push_back("the menu has more than 20 pages");

  for (const FixedHeading& fixed : layout.fixed_headings) {
    // Slots run on across pages: page 3, row 1 is slot 2 * 11 + 1 = 23.
    const int slot = (fixed.page - 1) * kRowsPerPage + fixed.row;
    const bool heading = slot <= slots && report.slots[slot - 1].kind == SlotKind::kHeading &&
                         (!fixed.empty || report.slots[slot - 1].text.size() == 1);
    if (!heading) {
      errors.push_back(std::string("page ") + std::to_string(fixed.page) + " row " +
                       std::to_string(fixed.row) + " must hold " +
                       (fixed.empty ? "an empty heading" : "a heading"));
    }
  }
  for (int s = 1; s <= slots; ++s) {
    const MenuSlot& slot = report.slots[s - 1];
    const int row = (s - 1) % kRowsPerPage + 1;
    // A heading on row 11 is allowed when it has no text, as there is nothing to cut off.
    if (slot.kind == SlotKind::kHeading && row == kRowsPerPage && slot.text.size() > 1) {
      errors.push_back("slot " + std::to_string(s) +
                       ": a heading with text on row 11 is cut off below the page area");
    }
    // On other rows the automatic blank row separates a heading from the item below it. After row
    // 11 there is none, so the first row of the next page directly follows a heading.
    if (slot.kind == SlotKind::kItem && !SlotSelectable(report.slots, s)) {
      errors.push_back("slot " + std::to_string(s) +
                       ": an item right after a heading on row 11 "
                       "can never be selected");
    }
  }
  if (slots >= 3 && !SlotSelectable(report.slots, 3)) {
    errors.push_back("slot 3, where the bar starts, is not a selectable item");
  }

  // Page pairs: each needs an item; each beyond the first must be reachable by a forward turn
  // (while line feeds div 11 exceeds the left page) and the bar must land on an item there.
  const int reach = report.line_feeds / kRowsPerPage;
  for (int left = 1; left <= pages; left += 2) {
    const int base = (left - 1) * kRowsPerPage;
    bool any = false;
    for (int n = 1; n <= 2 * kRowsPerPage && base + n <= slots; ++n) {
      any = any || SlotSelectable(report.slots, base + n);
    }
    const std::string pair = "page pair " + std::to_string(left) + "-" + std::to_string(left + 1);
    if (!any) errors.push_back(pair + " has no selectable item");
    if (left == 1) continue;
    // Getting to page 3 needs a limit above page 1, that is at least 22 line feeds.
    if (reach <= left - 2) {
      errors.push_back(pair + " cannot be reached: " + std::to_string(report.line_feeds) +
                       " line feeds allow forward turns only up to page " + std::to_string(reach));
      continue;
    }
    auto begins = [&](int n, std::uint8_t byte) {
      const int s = base + n;
      return s <= slots && FirstByte(report.slots[s - 1].text) == byte;
    };
    // Follows the bar from row 1 of the left page: past "!" rows one at a time, and past a heading
    // together with its blank row. For a page that opens with "!", heading, blank, item, n goes 1,
    // 2, 4.
    int n = 1;
    // The number of steps is fixed and does not depend on finding an item. Seven "!" rows in a row
    // take n to 6 here and to 7 below, still a "!" row, and that is reported.
    for (int i = 0; i < 5; ++i) n += begins(n, kEmptySlot) ? 1 : 0;
    for (int i = 0; i < 3; ++i) n += begins(n, kHeading) ? 2 : 0;
    n += begins(n, kEmptySlot) ? 1 : 0;
    n += begins(n, kHeading) ? 2 : 0;
    if (base + n > slots || report.slots[base + n - 1].kind != SlotKind::kItem) {
      errors.push_back("a forward turn to " + pair + " puts the bar on row " + std::to_string(n) +
                       ", which is no item");
    }
  }
}

// One article as the pager loads it: rows split at CR, LF dropped, up to and with its 7Fh.
void ReadArticle(std::span<const std::uint8_t> block, std::size_t start, std::size_t limit,
                 const std::string& name, BlockReport& report, ArticleInfo& article,
                 std::size_t& end) {
  auto& errors = report.errors;
  article.start = start;
  // Starts with one open row, so the row list is not empty even for an article that is just "~"
  // and 7Fh.
  article.rows.assign(1, {});
  std::size_t pos = start + 1;
  for (;; ++pos) {
    if (pos >= limit) {
      errors.push_back(name + (limit == block.size() ? " has no 7Fh before the end of the block"
                                                     : " runs into the next article (no 7Fh)"));
      // Setting end to the limit tells the caller to skip the gap check. The page count and text
      // flag keep their defaults, since the row checks below are not run.
      end = limit;
      return;
    }
    const std::uint8_t b = block[pos];
    if (b == kLf) {
      if (block[pos - 1] != kCr) errors.push_back(name + ": LF without CR");
      continue;
    }
    if (b == kCr) {
      if (pos + 1 >= block.size() || block[pos + 1] != kLf)
        errors.push_back(name + ": CR without LF");
      // CR alone opens the next row; the LF after it is skipped above.
      article.rows.emplace_back();
      continue;
    }
    article.rows.back().push_back(b);
    if (b == kEnd) break;
  }
  end = pos;
  // 11 rows give 1 page, 12 give 2. The row holding the 7Fh counts as well.
  article.pages = static_cast<int>((article.rows.size() - 1) / kRowsPerPage) + 1;

  int last_text_page = 0;
  for (std::size_t r = 0; r < article.rows.size(); ++r) {
    const auto& row = article.rows[r];
    const std::string where = name + " row " + std::to_string(r + 1);
    const bool marked = !row.empty() && (row[0] == kHeading || row[0] == kUnindented);
    const bool last = r + 1 == article.rows.size();
    // The last row contains at least its 7Fh and a marked row its marker, so the subtraction
    // cannot go below zero.
    const std::size_t visible = row.size() - (marked ? 1 : 0) - (last ? 1 : 0);
    // The byte limit includes marker and 7Fh, the column limit does not. A row breaking both gets
    // one message.
    if (row.size() > kMaxRowBytes) {
      errors.push_back(where + " has " + std::to_string(row.size()) + " bytes, more than 40");
    } else if (visible > kTypesetColumns) {
      errors.push_back(where + " is " + std::to_string(visible) + " columns wide, more than 36");
    }
    bool text = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::uint8_t b = row[i];
      const bool marker = i == 0 && marked;
      const bool terminator = last && i + 1 == row.size();
      if (b < 0x20 || b == 0xFF || (b == kEnd && !terminator) ||
          ((b == kHeading || b == kUnindented) && !marker)) {
        errors.push_back(where + ": byte " + Hex(b) + " is never drawn");
      }
      // Spaces do not make a page count as used, nor do the marker and the 7Fh.
      if (!marker && !terminator && b != ' ') text = true;
    }
    if (text) {
      article.has_text = true;
      last_text_page = static_cast<int>(r / kRowsPerPage) + 1;
    }
    if (!row.empty() && row[0] == kHeading) {
      if (r % kRowsPerPage == kRowsPerPage - 1) {
        errors.push_back(where + ": a heading on row 11 is cut off below the page area");
      }
      // Compared as stored: the article's last row holds its 7Fh and so is not empty.
      if (!last && !article.rows[r + 1].empty()) {
        errors.push_back(where +
                         ": the row under a heading must be empty (the tall glyphs "
                         "reach into it)");
      }
    }
  }
  // Left page of the last pair: 3 for both 3 and 4 pages. Text on either page of the pair is
  // enough; an article without any text is judged by its slot in ReadArticles.
  const int last_pair = article.pages - (article.pages % 2 == 0 ? 1 : 0);
  if (article.has_text && last_text_page < last_pair) {
    errors.push_back(name + " ends with an empty page pair");
  }
}

void ReadArticles(std::span<const std::uint8_t> block, const MenuPhase& menu, BlockReport& report) {
  auto& errors = report.errors;
  std::vector<std::size_t> starts;
  // Each "~" after the menu starts an article, even one inside a text. Such a character shifts the
  // pairing with the slots and makes the article before it run into the next.
  for (std::size_t pos = menu.end + 1; pos + 1 < block.size(); ++pos) {
    if (block[pos] == kArticleMark) starts.push_back(pos);
  }
  if (starts.size() > kMaxArticles) errors.push_back("more than 500 articles");
  if (starts.size() != report.slots.size()) {
    errors.push_back("the block has " + std::to_string(starts.size()) + " articles for " +
                     std::to_string(report.slots.size()) + " menu slots");
  }
  // Length is tested first, so the two bytes are read only when the gap really has them. The last
  // article is held to the same rule, with the end of the block as its limit.
  auto gap = [&](std::size_t from, std::size_t to, const std::string& where) {
    const bool tidy = to == from + 2 && block[from] == kCr && block[from + 1] == kLf;
    if (!tidy) errors.push_back(where + " is not a single CR LF");
  };
  gap(menu.end + 1, starts.empty() ? block.size() : starts.front(),
      "the gap between the menu and the first article");

  report.articles.resize(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::string name = "article " + std::to_string(k + 1);
    // The next mark bounds the search for this article's 7Fh.
    const std::size_t limit = k + 1 < starts.size() ? starts[k + 1] : block.size();
    std::size_t end = 0;
    ArticleInfo& article = report.articles[k];
    ReadArticle(block, starts[k], limit, name, report, article, end);
    if (end < limit) gap(end + 1, limit, "the gap after " + name);
    if (article.pages > 2) ++report.long_articles;
    // A surplus article has no slot to be compared with, but still counts as long above.
    if (k >= report.slots.size()) continue;
    // Headings and blank rows own an article too, which keeps article k on slot k. Theirs may have
    // up to two rows, without text.
    const bool item = report.slots[k].kind == SlotKind::kItem;
    if (item && !article.has_text) errors.push_back(name + " belongs to an item but is empty");
    if (!item && (article.has_text || article.rows.size() > 2)) {
      errors.push_back(name + " belongs to a heading or blank slot but is not empty");
    }
  }
}

}  // namespace

bool SlotSelectable(const std::vector<MenuSlot>& slots, int slot) {
  // Outside the table this gives 0, which is neither marker. Slot 1 therefore needs no special
  // case for the row before it, but a slot past the end can pass as selectable, so callers here
  // check the range themselves.
  auto first = [&](int s) {
    return s >= 1 && s <= static_cast<int>(slots.size()) ? FirstByte(slots[s - 1].text)
                                                         : std::uint8_t{0};
  };
  return first(slot) != kEmptySlot && first(slot) != kHeading && first(slot - 1) != kHeading;
}

BlockReport CheckBlock(std::span<const std::uint8_t> block, const IssueLayout& layout) {
  BlockReport report;
  MenuPhase menu;
  // Without a menu end there is no point to start looking for articles from, so both later steps
  // are skipped.
  if (ReadMenu(block, layout, report, menu)) {
    CheckMenuShape(layout, report);
    ReadArticles(block, menu, report);
    if (report.long_articles < layout.min_long_articles) {
      report.errors.push_back("only " + std::to_string(report.long_articles) +
                              " articles are longer than one page pair, fewer than " +
                              std::to_string(layout.min_long_articles));
    }
  }
  if (block.size() != layout.block_bytes) {
    // Signed, because a block that is too short would wrap around in unsigned arithmetic.
    const long diff = static_cast<long>(block.size()) - static_cast<long>(layout.block_bytes);
    report.errors.push_back("the block is " + std::to_string(block.size()) + " bytes, " +
                            std::to_string(diff > 0 ? diff : -diff) +
                            (diff > 0 ? " more" : " fewer") + " than the " +
                            std::to_string(layout.block_bytes) + " required");
  }
  return report;
}

}  // namespace content
