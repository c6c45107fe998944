#include "text_export.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "tools/common/cp865.h"

namespace krol_app {

namespace fs = std::filesystem;

namespace {

// How the screen shows a row: the markup bytes are never drawn (in the menu neither is "!"),
// and the marker of a heading or unindented row takes the column that the indent of every
// other row takes, so the text of all rows begins in the same column.
std::string RowAsShown(const magazine::RowText& row, bool menu) {
  std::u32string text;
  const bool marked =
      row.BeginsWith(magazine::kHeadingMark) || row.BeginsWith(magazine::kNoIndentMark);
  for (int k = marked ? 2 : 1; k <= row.length; ++k) {
    const std::uint8_t c = row.At(k);
    const bool hidden = c == magazine::kHeadingMark || c == magazine::kNoIndentMark ||
                        c == magazine::kEndMark || (menu && c == magazine::kEmptySlotMark);
    text.push_back(hidden ? U' ' : tools::Cp865ToUnicode(c));
  }
  while (!text.empty() && (text.back() == U' ' || text.back() == 0x00A0)) text.pop_back();
  return tools::EncodeUtf8(text);
}

// The rows of a page as lines, without the blank ones at its end.
std::string PageAsShown(const PageRows& page, bool menu) {
  std::vector<std::string> lines;
  for (const magazine::RowText& row : page) lines.push_back(RowAsShown(row, menu));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string ArticleFileName(const IssueArticle& article) {
  char name[32];
  std::snprintf(name, sizeof name, "page%d-row%02d.txt", article.page, article.row);
  return name;
}

}  // namespace

ExportFiles FormatIssue(const IssueText& issue) {
  ExportFiles files;
  std::string menu;
  for (std::size_t p = 0; p < issue.menu_pages.size(); ++p) {
    if (p > 0) menu += "\n";
    menu += "Page " + std::to_string(p + 1) + "\n\n" + PageAsShown(issue.menu_pages[p], true);
  }
  files["menu.txt"] = menu;
  for (const IssueArticle& article : issue.articles) {
    std::string text;
    for (std::size_t q = 0; q < article.pages.size(); ++q) {
      if (q > 0) text += "\f\n";
      text += PageAsShown(article.pages[q], false);
    }
    files[ArticleFileName(article)] = text;
  }
  return files;
}

std::string WriteExport(const fs::path& dir, const ExportFiles& files) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    return "cannot make " + dir.string() + (ec ? ": " + ec.message() : "");
  }
  const std::string staging_suffix = ".part";
  std::vector<fs::path> staged;
  auto undo = [&] {
    for (const fs::path& path : staged) fs::remove(path, ec);
  };
  for (const auto& [name, text] : files) {
    const fs::path part = dir / (name + staging_suffix);
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
      undo();
      return "cannot write " + (dir / name).string();
    }
    staged.push_back(part);
    out << text;
    out.close();
    if (!out) {
      undo();
      return "cannot write " + (dir / name).string();
    }
  }
  for (const auto& [name, text] : files) {
    fs::rename(dir / (name + staging_suffix), dir / name, ec);
    if (ec) {
      undo();
      return "cannot write " + (dir / name).string() + ": " + ec.message();
    }
  }
  return "";
}

std::string ExportText(const fs::path& dir, const std::optional<fs::path>& content_file) {
  const IssueRead issue = ReadIssue(content_file);
  if (!issue.ok()) return issue.error + "; nothing written";
  return WriteExport(dir, FormatIssue(issue.text));
}

}  // namespace krol_app
