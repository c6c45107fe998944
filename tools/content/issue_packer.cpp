/*
 * Builds the content block from the menu and article texts and makes its size match the layout to
 * the byte. PackIssue parses the menu, places its lines in slots, typesets the articles and
 * cross-checks the two before it assembles anything. It assembles the block once to measure it,
 * pads the filler in place, then assembles it again and reads it back with CheckBlock.
 * LoadIssueSources fills the input for this from a directory.
 */
#include "tools/content/issue_packer.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "tools/common/cp865.h"
#include "tools/common/files.h"
#include "tools/content/article_typesetter.h"
#include "tools/content/menu_source.h"

namespace content {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Points into the vector that ParseMenu returned, so that vector must outlive the slots and must
// not be resized meanwhile.
struct Slot {
  SlotKind kind;
  const MenuLine* line;  // nullptr for the automatic row under a heading
};

// The slots the program will make of these lines (see CheckBlock for the same rule on bytes).
std::vector<Slot> PlaceSlots(const std::vector<MenuLine>& lines) {
  std::vector<Slot> slots;
  int row = 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    slots.push_back(Slot{lines[i].kind, &lines[i]});
    if (i + 1 == lines.size()) break;
    ++row;
    // row already names the next free row here. A heading on row 10 leaves 11, so the blank row
    // fits and the next line starts a new page; a heading on row 11 leaves 12, so no blank row
    // follows.
    if (lines[i].kind == SlotKind::kHeading && row <= kRowsPerPage) {
      slots.push_back(Slot{SlotKind::kBlank, nullptr});
      ++row;
    }
    if (row > kRowsPerPage) row = 1;
  }
  return slots;
}

void AppendLineEnd(Bytes& out) {
  out.push_back(kCr);
  out.push_back(kLf);
}

Bytes Assemble(const std::vector<MenuLine>& lines, const std::vector<Slot>& slots,
               const std::map<std::string, Article>& articles) {
  Bytes out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out.insert(out.end(), lines[i].bytes.begin(), lines[i].bytes.end());
    if (i + 1 < lines.size()) AppendLineEnd(out);
  }
  out.push_back(kEnd);
  AppendLineEnd(out);
  // Every slot gets a record, so the nth record belongs to the nth slot. A heading or blank slot
  // yields just 7Eh 7Fh CR LF.
  for (const Slot& slot : slots) {
    out.push_back(kArticleMark);
    if (slot.kind == SlotKind::kItem) {
      const auto found = articles.find(slot.line->article);
      if (found != articles.end()) {
        const auto& rows = found->second.rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
          out.insert(out.end(), rows[r].begin(), rows[r].end());
          if (r + 1 < rows.size()) AppendLineEnd(out);
        }
      }
    }
    out.push_back(kEnd);
    AppendLineEnd(out);
  }
  return out;
}

// Rows that may take trailing spaces: never the last one, nor one that starts with C8h or C9h. An
// empty row qualifies and is tested first, because row[0] needs a byte.
bool Paddable(const Bytes& row, bool last) {
  return !last && (row.empty() || (row[0] != kHeading && row[0] != kUnindented));
}

// Counts the spaces that Pad can add. Rows of 30, 36 and 20 bytes before a last row give 6 + 0 +
// 16 = 22. The min keeps a row over 36 bytes from wrapping the unsigned subtraction.
std::size_t Spare(const Article& article) {
  std::size_t spare = 0;
  for (std::size_t r = 0; r < article.rows.size(); ++r) {
    if (Paddable(article.rows[r], r + 1 == article.rows.size())) {
      spare += kTypesetColumns - std::min<std::size_t>(kTypesetColumns, article.rows[r].size());
    }
  }
  return spare;
}

// Uses the same row test and width as Spare, so a count up to Spare's result is used up in full.
// With those rows and a count of 18, the 20-byte row takes 16 and the 30-byte row the other 2.
void Pad(Article& article, std::size_t count) {
  for (std::size_t r = article.rows.size(); r-- > 0 && count > 0;) {
    Bytes& row = article.rows[r];
    if (!Paddable(row, r + 1 == article.rows.size())) continue;
    while (row.size() < kTypesetColumns && count > 0) row.push_back(' '), --count;
  }
}

std::size_t ArticleBytes(const Article& article) {
  std::size_t bytes = 0;
  // Counts a line end for each row but neither 7Eh nor 7Fh: an article of one 30-byte row shows as
  // 32 and takes 34 in the block.
  for (const auto& row : article.rows) bytes += row.size() + 2;
  return bytes;
}

// The menu as pages and slots, with each article's size, for whoever edits the issue.
std::string SlotMap(const std::vector<Slot>& slots,
                    const std::map<std::string, Article>& articles) {
  std::string map;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Dividing by 11 works because PlaceSlots leaves no gap at a page end: index 11 is page 2, row
    // 1.
    const int page = static_cast<int>(i) / kRowsPerPage + 1;
    const int row = static_cast<int>(i) % kRowsPerPage + 1;
    if (row == 1) map += "page " + std::to_string(page) + "\n";
    std::u32string wide = U"(blank under heading)";
    if (slots[i].line != nullptr) {
      wide.clear();
      for (std::uint8_t b : slots[i].line->bytes) {
        wide.push_back(b == kHeading ? U'#' : b == kUnindented ? U'>' : tools::Cp865ToUnicode(b));
      }
    }
    std::string text = tools::EncodeUtf8(wide);
    if (slots[i].kind == SlotKind::kItem) {
      const auto found = articles.find(slots[i].line->article);
      if (found != articles.end()) {
        const Article& article = found->second;
        const std::size_t pages = (article.rows.size() + kRowsPerPage - 1) / kRowsPerPage;
        text.append(wide.size() < 34 ? 34 - wide.size() : 1, ' ');
        text += std::to_string(ArticleBytes(article)) + " bytes, " + std::to_string(pages) +
                (pages == 1 ? " page" : " pages");
      }
    }
    map += "  " + std::string(row < 10 ? " " : "") + std::to_string(row) + "  slot " +
           std::to_string(i + 1) + (i + 1 < 10 ? "  " : " ") + text + "\n";
  }
  return map;
}

}  // namespace

PackResult PackIssue(const IssueSources& sources, const IssueLayout& layout) {
  PackResult result;
  auto& errors = result.errors;
  const std::vector<MenuLine> lines = ParseMenu(sources.menu, "menu.txt", layout, errors);
  if (lines.empty()) {
    errors.push_back("menu.txt: the menu is empty");
    return result;
  }
  const std::vector<Slot> slots = PlaceSlots(lines);
  std::map<std::string, Article> articles;
  for (const auto& [name, text] : sources.articles) {
    articles[name] = TypesetArticle(text, "articles/" + name + ".txt", errors);
  }
  // Made before the checks below so that the author gets the map even when one fails; it shows the
  // filler's size without padding.
  result.map = SlotMap(slots, articles);
  std::set<std::string> used;
  for (const MenuLine& line : lines) {
    if (line.kind != SlotKind::kItem) continue;
    const std::string where = "menu.txt:" + std::to_string(line.source_line);
    if (!articles.contains(line.article)) {
      errors.push_back(where + ": there is no articles/" + line.article + ".txt");
    } else if (!used.insert(line.article).second) {
      errors.push_back(where + ": article \"" + line.article + "\" is already in the menu");
    }
  }
  std::vector<std::string> fillers;
  for (const auto& [name, article] : articles) {
    if (!used.contains(name)) errors.push_back("articles/" + name + ".txt is in no menu line");
    if (article.filler) fillers.push_back(name);
  }
  if (fillers.size() != 1) {
    errors.push_back("exactly one article must be marked @filler, not " +
                     std::to_string(fillers.size()));
  }
  // Past this point each item has its own article and fillers holds exactly one name, which the
  // lines below rely on.
  if (!errors.empty()) return result;

  Article& filler = articles[fillers.front()];
  const std::size_t natural = Assemble(lines, slots, articles).size();
  const std::size_t spare = Spare(filler);
  // Tested first because the sizes are unsigned and the subtractions below would wrap.
  if (natural > layout.block_bytes) {
    errors.push_back("the text is " + std::to_string(natural - layout.block_bytes) +
                     " bytes too long for the " + std::to_string(layout.block_bytes) +
                     "-byte block: remove that many bytes");
  } else if (layout.block_bytes - natural > spare) {
    errors.push_back("the text is " + std::to_string(layout.block_bytes - natural) +
                     " bytes short of the " + std::to_string(layout.block_bytes) +
                     "-byte block and the filler \"" + fillers.front() + "\" can take only " +
                     std::to_string(spare) + ": add at least " +
                     std::to_string(layout.block_bytes - natural - spare) + " bytes of text");
  } else {
    // Each space adds one byte, so the second Assemble gives exactly block_bytes.
    result.padding = layout.block_bytes - natural;
    result.spare = spare - result.padding;
    Pad(filler, result.padding);
  }
  // Runs even when the size did not fit, so the caller still gets a block and its report;
  // CheckBlock's errors then stay in the report only.
  result.block = Assemble(lines, slots, articles);
  result.report = CheckBlock(result.block, layout);
  if (errors.empty()) errors = result.report.errors;
  return result;
}

bool LoadIssueSources(const std::string& dir, IssueSources& sources,
                      std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  const auto menu = tools::ReadTextFile(dir + "/menu.txt");
  if (!menu) {
    errors.push_back(dir + "/menu.txt cannot be read");
    return false;
  }
  sources.menu = *menu;
  std::error_code error;
  // If the directory cannot be opened, error is set and the loop has nothing to visit; the message
  // comes after it.
  for (const auto& entry : fs::directory_iterator(dir + "/articles", error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    const auto text = tools::ReadTextFile(entry.path().string());
    if (!text) {
      errors.push_back(entry.path().string() + " cannot be read");
      continue;
    }
    sources.articles[entry.path().stem().string()] = *text;
  }
  if (error) errors.push_back(dir + "/articles cannot be read: " + error.message());
  return errors.empty();
}

}  // namespace content
