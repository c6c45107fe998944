// The content file's menu index and article positions, and its fatal read errors.
#include <gtest/gtest.h>

#include "magazine/content.h"
#include "stage.h"

namespace krol_test {
namespace {

using magazine::MenuRow;

// Builds small content files, opens them inside the harness and checks the menu rows and article
// positions that the index then holds. Results are read from the magazine's global state while the
// body still runs, and the body's return code tells a normal end (0) from a fatal read error (100)
// or a missing file (2).
std::string Text(const magazine::RowText& t) {
  return std::string(t.chars.begin(), t.chars.begin() + t.length);
}

// Opens `content` as the content file and runs `check` on the index.
int IndexOf(const Bytes& content, const std::function<void()>& check) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", content);
  return h.RunBody([&] {
    // The index is global and outlives a single test, so it is reset before each open; later
    // checks expect unused rows to be empty and unused article starts to be 0.
    magazine::ResetContent();
    magazine::OpenContent();
    check();
  });
}

TEST(ContentIndex, MenuRowsKeepPrintableBytesUpToForty) {
  const std::string long_line(45, 'L');
  // The first line loses its last five characters instead of spilling them into row 2. In the
  // second line the tab and CBh are dropped, while CAh is kept.
  const Bytes content = Content({long_line,
                                 "a\tb\xCB"
                                 "c\xCA",
                                 "!note", "x\xC8y\x7Ez"},
                                {"", ""});
  EXPECT_EQ(IndexOf(content,
                    [&] {
                      EXPECT_EQ(Text(MenuRow(1, 1)), std::string(40, 'L'));
                      EXPECT_EQ(Text(MenuRow(1, 2)), "abc\xCA");
                      EXPECT_EQ(Text(MenuRow(1, 3)), "!note");
                      // The 7Fh that ends the section stays in the last line.
                      EXPECT_EQ(Text(MenuRow(1, 4)), "x\xC8y\x7Ez\x7F");
                      // Four lines give 3, because the last one ends with 7Fh and not with a row
                      // end.
                      EXPECT_EQ(magazine::MenuLineCount, 3);
                    }),
            0);
}

TEST(ContentIndex, HeadingsGetABlankRowUnlessOnTheLastRow) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 9; ++i) lines.push_back("item " + std::to_string(i));
  lines.push_back(
      "\xC8"
      "ten");  // row 10: blank row 11 follows
  for (int i = 1; i <= 10; ++i) lines.push_back("next " + std::to_string(i));
  // The literal is split because \xC8 followed by "e" would be read as one longer hex escape.
  lines.push_back(
      "\xC8"
      "eleven");  // page 2, row 11: no blank row
  lines.push_back("third");
  EXPECT_EQ(IndexOf(Content(lines, {""}),
                    [&] {
                      EXPECT_EQ(Text(MenuRow(1, 10)),
                                "\xC8"
                                "ten");
                      // The added blank row holds a single "!", unlike a row never filled, which
                      // has length 0.
                      EXPECT_EQ(Text(MenuRow(1, 11)), "!");
                      EXPECT_EQ(Text(MenuRow(2, 1)), "next 1");
                      EXPECT_EQ(Text(MenuRow(2, 10)), "next 10");
                      EXPECT_EQ(Text(MenuRow(2, 11)),
                                "\xC8"
                                "eleven");
                      EXPECT_EQ(Text(MenuRow(3, 1)), "third\x7F");
                      EXPECT_EQ(Text(MenuRow(3, 2)), "");
                      // 22 lines give 21: the added blank row takes up a place on page 1 but is
                      // not counted.
                      EXPECT_EQ(magazine::MenuLineCount, 21);
                    }),
            0);
}

TEST(ContentIndex, ArticleStartsAreThePositionsOfEveryTilde) {
  // Menu "m" + 7Fh is 2 bytes; then "~a" 7Fh, "~" 7Fh, "x~y" 7Fh, and a final "~".
  const Bytes content = Content({"m"}, {"a", "", "x"}, "~");
  EXPECT_EQ(IndexOf(content,
                    [&] {
                      // Positions count from 0. The first article takes three bytes, tilde, "a"
                      // and 7Fh, so the next starts at 2 + 3 = 5; the empty one takes two, giving
                      // 7.
                      EXPECT_EQ(magazine::ArticleStart(1), 2u);
                      EXPECT_EQ(magazine::ArticleStart(2), 5u);
                      EXPECT_EQ(magazine::ArticleStart(3), 7u);
                      // The last byte of the file is never examined.
                      EXPECT_EQ(magazine::ArticleStart(4), 0u);
                    }),
            0);
}

TEST(ContentIndex, ReadsPastTheEndAreFatal) {
  struct Case {
    const char* what;
    Bytes content;
  };
  const std::string menu_only = "one\r\ntwo";
  const std::vector<Case> cases = {
      {"menu without 7Fh", Bytes(menu_only.begin(), menu_only.end())},
      {"empty article section", Content({"one"}, {})},
  };
  for (const Case& c : cases) {
    // Each case gets its own harness, since the fatal error ends the body.
    ProgramHarness h;
    h.WriteFile("Shit.Stf", c.content);
    EXPECT_EQ(h.RunBody([] {
      magazine::ResetContent();
      magazine::OpenContent();
    }),
              100)
        << c.what;
  }
}

TEST(ContentIndex, MissingContentFileIsFatal) {
  ProgramHarness h;
  EXPECT_EQ(h.RunBody([] {
    magazine::ResetContent();
    magazine::OpenContent();
  }),
            2);
}

}  // namespace
}  // namespace krol_test
