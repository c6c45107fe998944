// The embedded content block, read the way the magazine reads it: the menu index (pages of 11
// rows, a blank row under each heading unless it sits on row 11) and one article per slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/content/content_check.h"

namespace {

using Row = std::vector<std::uint8_t>;

struct Index {
  std::vector<Row> slots;  // menu table, slot s at s - 1
  int line_feeds = 0;
  int lines = 0;
  std::vector<std::size_t> article_starts;
};

// An independent reading of the block, kept apart from the packer's checker on purpose.
Index BuildIndex(const std::vector<std::uint8_t>& block) {
  Index index;
  std::size_t pos = 0;
  int row = 1;
  Row line;
  for (;; ++pos) {
    const std::uint8_t b = block.at(pos);
    if (b >= 0x20 && b <= 0xCA && line.size() < 40) line.push_back(b);
    if (b == 0x0A) {
      index.slots.push_back(line);
      ++index.lines;
      ++index.line_feeds;
      ++row;
      if (line.size() > 0 && line[0] == 0xC8 && row <= 11) {
        index.slots.push_back({'!'});
        ++row;
      }
      if (row > 11) row = 1;
      line.clear();
    }
    if (b == 0x7F) {
      index.slots.push_back(line);
      ++index.lines;
      break;
    }
  }
  for (++pos; pos < block.size() - 1; ++pos) {
    if (block[pos] == '~') index.article_starts.push_back(pos);
  }
  return index;
}

// The rows of the article that starts at `start`, as the pager stores them.
std::vector<Row> LoadArticle(const std::vector<std::uint8_t>& block, std::size_t start) {
  std::vector<Row> rows(1);
  for (std::size_t pos = start + 1;; ++pos) {
    const std::uint8_t b = block.at(pos);
    if (b != 0x0D && b != 0x0A && rows.back().size() < 40) rows.back().push_back(b);
    if (b == 0x0D) rows.emplace_back();
    if (b == 0x7F) break;
  }
  return rows;
}

std::uint8_t First(const Row& row) {
  return row.empty() ? 0 : row[0];
}

bool HasText(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    for (std::uint8_t b : row) {
      if (b != ' ' && b != 0x7F && b != 0xC8 && b != 0xC9) return true;
    }
  }
  return false;
}

class EmbeddedContent : public ::testing::Test {
 protected:
  const std::vector<std::uint8_t> block{assets::kMagazineText.begin(), assets::kMagazineText.end()};
  const Index index = BuildIndex(block);
};

TEST_F(EmbeddedContent, MenuHasTheShapeTheNavigationExpects) {
  EXPECT_EQ(index.lines, 59);
  EXPECT_EQ(index.line_feeds, 58);
  EXPECT_EQ(index.line_feeds / 11, 5);  // forward turns from pairs 1 and 3 only
  ASSERT_EQ(index.slots.size(), 66u);   // six full pages
  const auto headings = std::count_if(index.slots.begin(), index.slots.end(),
                                      [](const Row& r) { return First(r) == 0xC8; });
  EXPECT_EQ(headings, 8);

  // Page 1 opens with a heading and its blank row, so the bar starts on slot 3.
  EXPECT_EQ(First(index.slots[0]), 0xC8);
  EXPECT_EQ(index.slots[1], Row{'!'});
  EXPECT_NE(First(index.slots[2]), '!');
  EXPECT_NE(First(index.slots[2]), 0xC8);
  // The empty heading on row 11 of page 2 gets no blank row: page 3 opens with a heading.
  EXPECT_EQ(index.slots[21], Row{0xC8});
  EXPECT_EQ(First(index.slots[22]), 0xC8);
  EXPECT_EQ(index.slots[23], Row{'!'});
  // The last line keeps its 7Fh.
  EXPECT_EQ(index.slots.back().back(), 0x7F);
}

TEST_F(EmbeddedContent, MenuLinesFitAndEndWithCrLf) {
  const auto end = std::find(block.begin(), block.end(), 0x7F) - block.begin();
  std::size_t line_start = 0;
  for (std::size_t pos = 0; pos <= static_cast<std::size_t>(end); ++pos) {
    if (block[pos] != 0x0A && block[pos] != 0x7F) continue;
    const std::size_t text_end = block[pos] == 0x0A ? pos - 1 : pos;
    if (block[pos] == 0x0A) {
      EXPECT_EQ(block[pos - 1], 0x0D) << "line ending at " << pos;
    }
    EXPECT_LE(text_end - line_start, 29u) << "line starting at " << line_start;
    for (std::size_t i = line_start; i < text_end; ++i) {
      EXPECT_TRUE(block[i] >= 0x20 && block[i] <= 0xCA) << "byte at " << i;
    }
    line_start = pos + 1;
  }
}

TEST_F(EmbeddedContent, OneArticlePerSlotWithTextOnlyForItems) {
  ASSERT_EQ(index.article_starts.size(), index.slots.size());
  int long_articles = 0;
  for (std::size_t s = 0; s < index.slots.size(); ++s) {
    const std::vector<Row> rows = LoadArticle(block, index.article_starts[s]);
    const Row& slot = index.slots[s];
    const bool item = First(slot) != 0xC8 && First(slot) != '!';
    EXPECT_EQ(HasText(rows), item) << "slot " << s + 1;
    if (!item) {
      EXPECT_LE(rows.size(), 2u) << "slot " << s + 1;
    }
    const std::size_t pages = (rows.size() - 1) / 11 + 1;
    if (pages > 2) ++long_articles;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Row& row = rows[r];
      const bool marked = First(row) == 0xC8 || First(row) == 0xC9;
      const std::size_t visible = row.size() - (marked ? 1 : 0) - (r + 1 == rows.size() ? 1 : 0);
      EXPECT_LE(visible, 36u) << "slot " << s + 1 << " row " << r + 1;
      if (First(row) == 0xC8) {
        EXPECT_NE(r % 11, 10u) << "heading cut off, slot " << s + 1;
      }
    }
  }
  EXPECT_GE(long_articles, 3);
}

TEST_F(EmbeddedContent, UsesCodePage865LettersAndCrLfLines) {
  for (std::uint8_t letter : {0x86, 0x91, 0x9B, 0x8F, 0x92, 0x9D}) {
    EXPECT_NE(std::find(block.begin(), block.end(), letter), block.end()) << int{letter};
  }
  for (std::size_t pos = 0; pos < block.size(); ++pos) {
    if (block[pos] == 0x0D) {
      EXPECT_EQ(block.at(pos + 1), 0x0A) << pos;
    }
    if (block[pos] == 0x0A) {
      EXPECT_EQ(block.at(pos - 1), 0x0D) << pos;
    }
  }
}

TEST_F(EmbeddedContent, PassesThePackersChecker) {
  const content::BlockReport report = content::CheckBlock(block, content::ThisIssue());
  EXPECT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
}

}  // namespace
