// `krol --export-text DIR`: the issue as UTF-8 text for search, screen readers and quoting.
// DIR gets "menu.txt" (every menu page with its headings and items, as the pages show them) and
// one file per menu item, "pageP-rowRR.txt" after the item's place in the menu, holding the
// article's pages in order (a form feed line between pages). Characters are converted from
// code page 865 exactly, in the letter case of the content (never the elite case); markup bytes
// that the screen does not draw become blanks where they take a column, as on the screen.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "issue_text.h"

namespace krol_app {

// File name -> UTF-8 text.
using ExportFiles = std::map<std::string, std::string>;

ExportFiles FormatIssue(const IssueText& issue);

// Writes every file into `dir` (made when missing) or none: each is written beside its final
// name first and renamed only when all of them are complete. Returns "" or the error.
std::string WriteExport(const std::filesystem::path& dir, const ExportFiles& files);

// The whole export: reads the content (the embedded issue, or `content_file`) and writes it.
// Returns "" or an error for the user; on an error nothing is written.
std::string ExportText(const std::filesystem::path& dir,
                       const std::optional<std::filesystem::path>& content_file);

}  // namespace krol_app
