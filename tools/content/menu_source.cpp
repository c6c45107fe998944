/*
 * Reads the menu source line by line and turns each line into the bytes that the block will hold
 * for it. The first character picks the kind; the marker byte is added here and the rest goes
 * through ToCp865, which refuses C8h, C9h and 21h in menu text. Errors are collected with file and
 * line and parsing goes on after them, so the returned lines count only if errors is empty.
 */
#include "tools/content/menu_source.h"

#include "tools/content/source_text.h"

namespace content {

namespace {

std::u32string_view DropOneSpace(std::u32string_view text) {
  if (!text.empty() && text.front() == U' ') text.remove_prefix(1);
  return text;
}

// Other characters become "?", which ValidArticleName refuses, so such a name fails there and can
// still be printed.
std::string Narrow(std::u32string_view text) {
  std::string out;
  for (char32_t ch : text) out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  return out;
}

bool ValidArticleName(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<MenuLine> ParseMenu(std::string_view utf8, const std::string& file,
                                const IssueLayout& layout, std::vector<std::string>& errors) {
  std::vector<MenuLine> lines;
  for (const SourceLine& source : SplitSourceLines(utf8, file, errors)) {
    if (source.text.empty()) continue;
    const std::string where = Where(file, source.number);
    std::u32string_view text = source.text;
    MenuLine line{SlotKind::kItem, {}, {}, source.number};
    if (text.front() == U'#') {
      line.kind = SlotKind::kHeading;
      line.bytes.push_back(kHeading);
      text = DropOneSpace(text.substr(1));
    } else if (text.front() == U'!') {
      line.kind = SlotKind::kEmpty;
      line.bytes.push_back(kEmptySlot);
      text.remove_prefix(1);
    } else {
      // The last bar divides, so the text may hold bars itself: "A | B | c" gives the text "A | B"
      // and the article c.
      const std::size_t bar = text.rfind(U'|');
      if (bar == std::u32string_view::npos) {
        errors.push_back(where + ": an item needs \"| article\" after its text");
        // Without a bar no MenuLine is made; after the other errors the line is still kept.
        continue;
      }
      std::u32string_view name = text.substr(bar + 1);
      while (!name.empty() && name.front() == U' ') name.remove_prefix(1);
      line.article = Narrow(name);
      if (!ValidArticleName(line.article)) {
        errors.push_back(where + ": \"" + line.article +
                         "\" is no article name (a-z, 0-9, - and _)");
      }
      text = text.substr(0, bar);
      while (!text.empty() && text.back() == U' ') text.remove_suffix(1);
      if (!text.empty() && text.front() == U'>') {
        line.bytes.push_back(kUnindented);
        text = DropOneSpace(text.substr(1));
      }
      if (text.empty()) {
        errors.push_back(where + ": an item needs text");
      } else if (line.bytes.empty() && text.front() == U'#') {
        errors.push_back(where + ": item text cannot begin with \"#\"");
      }
    }
    const auto bytes = ToCp865(text, TextUse::kMenu, where, errors);
    line.bytes.insert(line.bytes.end(), bytes.begin(), bytes.end());
    // The marker byte counts too: with a limit of 29, a heading has room for 28 characters.
    if (line.bytes.size() > static_cast<std::size_t>(layout.max_menu_line_bytes)) {
      errors.push_back(where + ": the menu line is " + std::to_string(line.bytes.size()) +
                       " bytes long, more than " + std::to_string(layout.max_menu_line_bytes));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace content
