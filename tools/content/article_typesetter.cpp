/*
 * Turns an article's source lines into finished rows. TypesetArticle splits the text and feeds the
 * lines in order to one Typesetter, with a look ahead for a rule below. Paragraph words collect in
 * an open row that is wrapped as it fills, while other kinds of line first flush that row and then
 * append their own. Problems go to the caller's error list and typesetting carries on, so the list
 * decides whether the result is usable.
 */
#include "tools/content/article_typesetter.h"

#include "tools/content/issue_layout.h"
#include "tools/content/source_text.h"

namespace content {

namespace {

using Row = std::vector<std::uint8_t>;

constexpr std::uint8_t kDoubleRule = 0xCD;
constexpr std::uint8_t kBullet = 0xFE;

// Holds references to the file name and the error list, so both must outlive it. Call Line for the
// source lines in order, then Finish once.
class Typesetter {
 public:
  Typesetter(const std::string& file, std::vector<std::string>& errors)
      : file_(file), errors_(errors) {}

  // `over_rule`: the next line is a rule, so this one is a title and stays as written.
  void Line(const SourceLine& line, bool over_rule) {
    // Set before anything else, because Convert, Text and AddWord put it in their messages.
    where_ = Where(file_, line.number);
    std::u32string_view text = line.text;
    if (text.empty()) {
      Flush();
      Blank();
      return;
    }
    // Lines that start with one of these markers keep their meaning even above a rule; "*" is not
    // among them, so such a title keeps its asterisk.
    if (over_rule && !IsRule(text) &&
        std::u32string_view(U"#|>^@").find(text.front()) == std::u32string_view::npos) {
      Flush();
      return Text(Convert(text.front() == U'\\' ? text.substr(1) : text));
    }
    // Directives must match the whole line. An unknown one is reported without a flush, so the
    // paragraph around it goes on.
    if (text == U"@page") return Flush(), PageBreak();
    if (text == U"@filler") return Flush(), void(article_.filler = true);
    if (text.front() == U'@') return errors_.push_back(where_ + ": unknown directive"), void();
    if (IsRule(text)) {
      Flush();
      return Text(Row(text.size(), text.front() == U'-' ? kRule : kDoubleRule));
    }
    switch (text.front()) {
      case U'#':
        Flush();
        return Heading(Convert(Rest(text)));
      case U'|':
        Flush();
        return Text(Convert(Rest(text)));
      case U'>': {
        Flush();
        Row row{kUnindented};
        const Row rest = Convert(Rest(text));
        // The marker byte is left out of the width check, so the visible text may still fill the
        // row.
        row.insert(row.end(), rest.begin(), rest.end());
        return Text(row, 1);
      }
      case U'^': {
        Flush();
        const Row rest = Convert(Rest(text));
        // Half the free columns go in front: 31 characters in 36 columns get 5 / 2 = 2 spaces. The
        // test keeps the unsigned subtraction from wrapping for a text that is too wide, which
        // Text then reports.
        Row row((rest.size() < kTypesetColumns ? kTypesetColumns - rest.size() : 0) / 2, ' ');
        row.insert(row.end(), rest.begin(), rest.end());
        return Text(row);
      }
      case U'*':
        if (text.size() > 1 && text[1] == U' ') {
          Flush();
          // Must follow Flush, which clears both fields. Unmarked lines after this one join the
          // item until the next flush.
          paragraph_first_ = Row{kBullet, ' '};
          paragraph_indent_ = 2;
          return Words(text.substr(2));
        }
        break;
      case U'\\':
        text.remove_prefix(1);
        break;
      default:
        break;
    }
    Words(text);
  }

  // Moves the article out, so nothing may be added afterwards. Trailing empty rows, including
  // those from a final page break, are dropped before the check for text.
  Article Finish() {
    Flush();
    while (!article_.rows.empty() && article_.rows.back().empty()) article_.rows.pop_back();
    if (article_.rows.empty()) errors_.push_back(file_ + ": the article has no text");
    return std::move(article_);
  }

  static bool IsRule(std::u32string_view text) {
    if (text.size() < 3 || (text.front() != U'-' && text.front() != U'=')) return false;
    return text.find_first_not_of(text.front()) == std::u32string_view::npos;
  }

 private:
  static std::u32string_view Rest(std::u32string_view text) {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == U' ') text.remove_prefix(1);
    return text;
  }

  Row Convert(std::u32string_view text) {
    return ToCp865(text, TextUse::kArticle, where_, errors_);
  }

  // Zero-based place on its page that the next row will take; 0 at the start of a page and for an
  // empty article.
  int RowOnPage() const { return static_cast<int>(article_.rows.size()) % kRowsPerPage; }

  void Text(Row row, std::size_t marker = 0) {
    if (row.size() - marker > kTypesetColumns) {
      errors_.push_back(where_ + ": the row is " + std::to_string(row.size() - marker) +
                        " columns wide, more than " + std::to_string(kTypesetColumns));
    }
    article_.rows.push_back(std::move(row));
  }

  void Blank() {
    if (article_.rows.empty() || RowOnPage() == 0 || article_.rows.back().empty()) return;
    article_.rows.emplace_back();
  }

  void PageBreak() {
    while (RowOnPage() != 0) article_.rows.emplace_back();
  }

  void Heading(const Row& text) {
    // With 10 of 11 rows used, an empty row fills the page and the heading opens the next one,
    // leaving room for the empty row under it.
    if (RowOnPage() == kRowsPerPage - 1) article_.rows.emplace_back();
    Row row{kHeading};
    row.insert(row.end(), text.begin(), text.end());
    Text(row, 1);
    article_.rows.emplace_back();
  }

  // Words of a paragraph line, added to the paragraph being wrapped.
  void Words(std::u32string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && text[i] == U' ') ++i;
      std::size_t end = i;
      while (end < text.size() && text[end] != U' ') ++end;
      if (end > i) AddWord(Convert(text.substr(i, end - i)));
      i = end;
    }
  }

  void AddWord(const Row& word) {
    // A continuation row starts with the indent, so a list item's words may have at most 34 of the
    // 36 columns.
    if (word.size() + paragraph_indent_ > kTypesetColumns) {
      errors_.push_back(where_ + ": a word is longer than a row");
      return;
    }
    if (!open_) {
      line_ = paragraph_first_;
      // A row of 30 takes a word of 5 (30 + 1 + 5 = 36), but a word of 6 closes it. The indent
      // already supplies the leading spaces of the new row, so no separator is added.
      open_ = true;
    } else if (line_.size() + 1 + word.size() > kTypesetColumns) {
      Text(line_);
      line_.assign(paragraph_indent_, ' ');
    } else {
      line_.push_back(' ');
    }
    line_.insert(line_.end(), word.begin(), word.end());
  }

  void Flush() {
    if (open_) Text(line_);
    open_ = false;
    line_.clear();
    paragraph_first_.clear();
    paragraph_indent_ = 0;
  }

  const std::string& file_;
  std::vector<std::string>& errors_;
  std::string where_;
  Article article_;
  bool open_ = false;
  Row line_;
  Row paragraph_first_;
  std::size_t paragraph_indent_ = 0;
};

}  // namespace

Article TypesetArticle(std::string_view utf8, const std::string& file,
                       std::vector<std::string>& errors) {
  Typesetter typesetter(file, errors);
  const std::vector<SourceLine> lines = SplitSourceLines(utf8, file, errors);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The look ahead needs the next source line directly below; a blank line between title and
    // rule turns the title into ordinary paragraph text.
    typesetter.Line(lines[i], i + 1 < lines.size() && Typesetter::IsRule(lines[i + 1].text));
  }
  return typesetter.Finish();
}

}  // namespace content
