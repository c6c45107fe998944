// Article layout: wrapping at 36 columns and where headings, blank rows and titles may go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/content/article_typesetter.h"

namespace {

using Row = std::vector<std::uint8_t>;

// Typesets a source that must give no errors. A failure shows just the first message, and the rows
// are still returned so the caller's comparison also reports.
std::vector<Row> Rows(const std::string& source) {
  std::vector<std::string> errors;
  const content::Article article = content::TypesetArticle(source, "test.txt", errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
  return article.rows;
}

// Takes the text as raw code page bytes, one per column, not as UTF-8: "\xFE" is a single byte of
// the row.
Row R(const std::string& text) {
  return Row(text.begin(), text.end());
}

// The first row is 33 columns; " eight" would make it 39, so the word moves down. The source's own
// line break counts as a space, which is why "nine" follows "eight" on the same row.
TEST(Typesetter, WrapsParagraphsAtThirtySixColumns) {
  const auto rows =
      Rows("one two three four five six seven eight\nnine ten eleven twelve\n\nnext paragraph\n");
  const std::vector<Row> expected = {R("one two three four five six seven"),
                                     R("eight nine ten eleven twelve"), Row{}, R("next paragraph")};
  EXPECT_EQ(rows, expected);
}

// With its bullet the first row is 32 columns and " more" would make 37. The next row is indented
// by two so that its text lines up behind the bullet.
TEST(Typesetter, ListItemsHangAndRowsKeepTheirSpaces) {
  const auto rows =
      Rows("* a bullet item that runs on for more than one row\n| a  verbatim   row\n^ middle\n");
  // The centred row gets (36 - 6) / 2 = 15 spaces in front of "middle" and none after it.
  const std::vector<Row> expected = {R("\xFE a bullet item that runs on for"),
                                     R("  more than one row"), R("a  verbatim   row"),
                                     R(std::string(15, ' ') + "middle")};
  EXPECT_EQ(rows, expected);
}

// Thirteen dashes become thirteen C4h line glyphs, and the two lines are neither joined as a
// paragraph nor parted by a blank row.
TEST(Typesetter, TitleOverARuleStaysAsWritten) {
  const auto rows = Rows("T H E   E N D\n-------------\n");
  const std::vector<Row> expected = {R("T H E   E N D"), Row(13, 0xC4)};
  EXPECT_EQ(rows, expected);
}

TEST(Typesetter, HeadingGetsABlankRowAndNeverSitsOnRowEleven) {
  // Ten rows, then a heading: it moves to row 1 of page 2 instead of being cut off on row 11.
  std::string source;
  for (int i = 0; i < 10; ++i) source += "| row\n";
  source += "# H\ntext\n";
  const auto rows = Rows(source);
  // Ten rows, a blank to fill row 11, the heading, its blank row and the text make 14.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_TRUE(rows[10].empty());
  EXPECT_EQ(rows[11], (Row{0xC8, 'H'}));
  EXPECT_TRUE(rows[12].empty());
  EXPECT_EQ(rows[13], R("text"));
}

TEST(Typesetter, BlankRowsCollapseAndNeverOpenOrEndAPage) {
  std::string source = "\n\nfirst\n\n\n\nsecond\n@page\n\nthird\n\n\n";
  const auto rows = Rows(source);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], R("first"));
  EXPECT_TRUE(rows[1].empty());
  EXPECT_EQ(rows[2], R("second"));
  // Indexes 3 to 10 are the blanks that @page adds to complete the 11-row page.
  for (int r = 3; r < 11; ++r) EXPECT_TRUE(rows[r].empty());
  EXPECT_EQ(rows[11], R("third"));  // row 1 of page 2, no blank above it
}

TEST(Typesetter, CodePage865LettersAndTheFillerMark) {
  std::vector<std::string> errors;
  const auto article = content::TypesetArticle("@filler\nblåbær og ØL\n", "t.txt", errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(article.filler);
  ASSERT_EQ(article.rows.size(), 1u);
  // The literal is split because b is a hex digit: written in one piece, "\x86b" would be read as
  // one escape.
  EXPECT_EQ(article.rows[0], R("bl\x86"
                               "b\x91r og \x9DL"));
}

}  // namespace
