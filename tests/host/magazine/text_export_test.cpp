// The issue as text: read through the magazine's own content code, written as UTF-8 files
// (menu and one file per item), all or nothing.
#include "text_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "krol_process.h"

namespace krol_test {
namespace {

namespace fs = std::filesystem;

// A content file: menu lines (CR LF between them), the 7Fh, then "~" + article + 7Fh each.
std::string Content(const std::vector<std::string>& menu,
                    const std::vector<std::string>& articles) {
  std::string text;
  for (std::size_t i = 0; i < menu.size(); ++i) text += (i > 0 ? "\r\n" : "") + menu[i];
  text += '\x7F';
  for (const std::string& a : articles) text += "~" + a + "\x7F";
  return text;
}

std::string Rows(int count, const std::string& stem) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + "\r\n";
  return text;
}

void Put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Markup as the screen shows it: headings with their blank row, "!" rows, unindented rows,
// bytes the menu drops, markup bytes inside a row, the 40-byte cut, pages of 11 rows, and the
// code page 865 letters in their own case.
TEST(TextExport, MenuAndArticlesAreWrittenAsThePagesShowThem) {
  TempDir dir("text_export");
  const std::string content = Content({"\xC8H E A D", "\xC9Unindented item", "!hidden item",
                                       "Item \xC8 with\tmarkup\xCC", std::string(45, 'x')},
                                      {"\r\n",  // the heading
                                       "",      // its blank row
                                       "\xC8T I T L E\r\nR\x91"
                                       "d gr\x9B"
                                       "d p\x86 fl\x9B"
                                       "de, Hello\r\n\x7F",
                                       "",  // the "!" row
                                       Rows(12, "row ") + "!bang \xC8mid\xFE\r\n", "short"});
  Put(dir / "issue.stf", content);
  // Only read: a read-only file exports as well.
  fs::permissions(dir / "issue.stf", fs::perms::owner_write, fs::perm_options::remove);
  const std::string error = krol_app::ExportText(dir / "out", dir / "issue.stf");
  ASSERT_EQ(error, "");
  EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"menu.txt", "page1-row03.txt",
                                                            "page1-row05.txt", "page1-row06.txt"}));
  EXPECT_EQ(ReadFile(dir / "out" / "menu.txt"),
            "Page 1\n\nH E A D\n\nUnindented item\n hidden item\nItem   withmarkup\n" +
                std::string(40, 'x') + "\n");
  // The heading's marker and the end byte take no text; the letters keep their case.
  EXPECT_EQ(ReadFile(dir / "out" / "page1-row03.txt"),
            "T I T L E\nR\u00e6d gr\u00f8d p\u00e5 fl\u00f8de, Hello\n");
  // Twelve rows begin a second page; "!" is text in an article, C8h inside a row a blank.
  std::string two_pages;
  for (int i = 1; i <= 11; ++i) two_pages += "row " + std::to_string(i) + "\n";
  two_pages += "\f\nrow 12\n!bang  mid\u25a0\n";
  EXPECT_EQ(ReadFile(dir / "out" / "page1-row05.txt"), two_pages);
  EXPECT_EQ(ReadFile(dir / "out" / "page1-row06.txt"), "short\n");
}

// A damaged content file (a menu or an article that runs to the end of the file) is reported
// and nothing is written: a missing directory is not made, an existing one keeps its files.
TEST(TextExport, DamagedContentWritesNothing) {
  TempDir dir("text_export_damaged");
  const std::string good = Content({"One", "Two"}, {"first", "second"});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no end of the menu", "One\r\nTwo\r\n"},
      {"an article without its end", good.substr(0, good.size() - 1) + "\r\nmore"},
      {"no articles", "One\x7F"},
  };
  fs::create_directories(dir / "kept");
  Put(dir / "kept" / "menu.txt", "old");
  for (const Case& c : cases) {
    Put(dir / "issue.stf", c.bytes);
    const std::string error = krol_app::ExportText(dir / "new", dir / "issue.stf");
    EXPECT_NE(error.find("damaged"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find("nothing written"), std::string::npos) << c.name;
    EXPECT_FALSE(fs::exists(dir / "new")) << c.name;
    EXPECT_NE(krol_app::ExportText(dir / "kept", dir / "issue.stf"), "") << c.name;
    EXPECT_EQ(Listing(dir / "kept"), std::vector<std::string>{"menu.txt"}) << c.name;
    EXPECT_EQ(ReadFile(dir / "kept" / "menu.txt"), "old") << c.name;
  }
  EXPECT_NE(krol_app::ExportText(dir / "new", dir / "missing.stf").find("cannot read"),
            std::string::npos);
}

// A file that cannot be written stops the export with none of the files in place, not even
// the ones written before it (here the second file's place is taken by a directory).
TEST(TextExport, AFailedWriteLeavesNoFiles) {
  TempDir dir("text_export_blocked");
  fs::create_directories(dir / "out" / "b.txt.part");
  Put(dir / "out" / "b.txt.part" / "keep", "");
  const krol_app::ExportFiles files{{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}};
  EXPECT_NE(krol_app::WriteExport(dir / "out", files), "");
  EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{"b.txt.part"});
  EXPECT_TRUE(fs::exists(dir / "out" / "b.txt.part" / "keep"));
}

// The launcher exports the issue it carries: a menu of its six pages and one file per item,
// in UTF-8; a damaged file ends it with code 1 and a message.
TEST(TextExport, LauncherExportsTheEmbeddedIssue) {
  TempDir dir("text_export_launcher");
  const ProcessResult r = RunKrol({"--export-text", (dir / "text").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string menu = ReadFile(dir / "text" / "menu.txt");
  EXPECT_EQ(menu.rfind("Page 1\n\n", 0), 0u) << menu;
  EXPECT_NE(menu.find("\nPage 6\n"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("\nPage 7\n"), std::string::npos) << menu;
  const std::vector<std::string> names = Listing(dir / "text");
  EXPECT_GT(names.size(), 30u);
  std::string all;
  for (const std::string& name : names) all += ReadFile(dir / "text" / name);
  for (const char* letter : {"\u00e6", "\u00f8", "\u00e5"}) {
    EXPECT_NE(all.find(letter), std::string::npos) << letter;
  }
  for (const char marker : {'\x7F', '~', '\r'}) {
    EXPECT_EQ(all.find(marker), std::string::npos) << int{marker};
  }

  Put(dir / "bad.stf", "no end");
  const ProcessResult bad =
      RunKrol({"--export-text", (dir / "bad").string(), "--content", (dir / "bad.stf").string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("damaged"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "bad"));
  EXPECT_EQ(RunKrol({"--content", (dir / "bad.stf").string()}).exit_code, 120);
}

}  // namespace
}  // namespace krol_test
