// Loading an article into pages of 11 rows, the elite letter case, and paging through it.
#include <gtest/gtest.h>

#include "magazine/article_pager.h"
#include "magazine/keyboard_input.h"
#include "magazine/mouse_input.h"
#include "magazine/elite_case.h"
#include "stage.h"

namespace krol_test {
namespace {

using magazine::ArticleRow;

std::string Text(const magazine::RowText& t) {
  return std::string(t.chars.begin(), t.chars.begin() + t.length);
}

std::vector<std::string> Numbered(int count, const std::string& prefix = "row ") {
  std::vector<std::string> rows;
  for (int i = 1; i <= count; ++i) rows.push_back(prefix + std::to_string(i));
  return rows;
}

struct PageCountCase {
  const char* name;
  std::string article;
  int pages;
  std::string last_page_first_row;
};

void PrintTo(const PageCountCase& c, std::ostream* os) {
  *os << c.name;
}

class ArticlePages : public testing::TestWithParam<PageCountCase> {};

TEST_P(ArticlePages, RowsFillPagesOfEleven) {
  const PageCountCase& c = GetParam();
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {c.article}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::LoadArticle(1);
    EXPECT_EQ(magazine::ArticlePageCount, c.pages);
    EXPECT_EQ(Text(ArticleRow(c.pages, 1)), c.last_page_first_row);
  }),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Articles, ArticlePages,
    testing::Values(PageCountCase{"Placeholder", "", 1, "\x7F"},
                    PageCountCase{"PlaceholderWithRowEnd", "\r\n", 1, ""},
                    PageCountCase{"TwelveRows", Rows(Numbered(12)), 2, "row 12\x7F"},
                    // 22 rows each ended by CR LF: a third page holds only the 7Fh.
                    PageCountCase{"TwentyTwoEndedRows", Rows(Numbered(22)) + "\r\n", 3, "\x7F"},
                    PageCountCase{"TwentyThreeRows", Rows(Numbered(23)), 3, "row 23\x7F"}),
    [](const testing::TestParamInfo<PageCountCase>& info) { return info.param.name; });

TEST(ArticleLoad, RowsKeepFortyBytesAndLfIsIgnored) {
  ProgramHarness h;
  const std::string long_row(45, 'w');
  h.WriteFile("Shit.Stf", Content({"x"}, {long_row + "\r\n\ta\nb!\xCB"}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::LoadArticle(1);
    EXPECT_EQ(Text(ArticleRow(1, 1)), std::string(40, 'w'));
    EXPECT_EQ(Text(ArticleRow(1, 2)), "\tab!\xCB\x7F");
  }),
            0);
}

TEST(ArticleLoad, ArticleWithoutEndRunsIntoTheNext) {
  ProgramHarness h;
  // The first article's 7Fh is missing: it ends with the second one's.
  const Bytes content = Content({"x"}, {"second"}, "");
  Bytes joined(content.begin(), content.begin() + 2);  // "x" 7Fh
  const std::string first = "~first\r\n";
  joined.insert(joined.end(), first.begin(), first.end());
  joined.insert(joined.end(), content.begin() + 2, content.end());
  h.WriteFile("Shit.Stf", joined);
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::LoadArticle(1);
    EXPECT_EQ(Text(ArticleRow(1, 1)), "first");
    EXPECT_EQ(Text(ArticleRow(1, 2)), "~second\x7F");
  }),
            0);
}

TEST(ArticleLoad, EliteLetterCase) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf",
              Content({"x"}, {Rows({"Hello, World", "YES yes", "\x91\x86\x9B\x92 zy"})}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::EliteFlag = 1;
    magazine::LoadArticle(1);
    EXPECT_EQ(Text(ArticleRow(1, 1)), "HeLLo, WoRLD");
    EXPECT_EQ(Text(ArticleRow(1, 2)), "yeS yeS");
    EXPECT_EQ(Text(ArticleRow(1, 3)), "\x91\x86\x9B\x92 Zy\x7F");
    magazine::EliteFlag = 0;
    magazine::LoadArticle(1);
    EXPECT_EQ(Text(ArticleRow(1, 1)), "Hello, World");
  }),
            0);
}

// Pages the article with the keys given and returns the shown pair's left page and whether the
// page area matches a full redraw of that pair.
struct PagingResult {
  int article_page = 0;
  bool matches_redraw = false;
  int key_char = -1;
};

PagingResult Page(const std::string& article, const std::vector<std::uint8_t>& scans,
                  bool pointer_over_text = false) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"x"}, {article}));
  for (std::uint8_t scan : scans) h.PushKey(scan, 0);
  h.PushKey(0x01, 0x1B);
  PagingResult result;
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    if (pointer_over_text) {
      h.MoveMouse(44, 160);  // over the numbers of row 4
    } else {
      magazine::MousePresent = 0;
    }
    magazine::ShowArticle(1);
    result.key_char = magazine::KeyChar;
    result.article_page = magazine::ArticlePage;
    const Bytes shown = ShownPageArea(h);
    RedrawArticlePair(magazine::ArticlePage);
    result.matches_redraw = shown == BackBufferPageArea(h);
  }),
            0);
  return result;
}

constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kLeft = 0x4B;

TEST(ArticlePaging, SlidesEndOnAFullRedrawOfTheNewPair) {
  // Headings are followed by an empty row: the lower part of their tall glyphs reaches into
  // the next row, where the back slide draws in another order than a full redraw.
  std::vector<std::string> rows;
  for (int i = 1; i <= 40; ++i) {
    if (i % 7 == 0) {
      rows.push_back(
          "\xC8"
          "Heading " +
          std::to_string(i));
    } else if (i % 7 == 1 && i > 1) {
      rows.push_back("");
    } else {
      rows.push_back("\xC9row " + std::to_string(i) + " !with text up to col 36 ...");
    }
  }
  const std::string article = Rows(rows);  // 40 rows: pages 1..4
  struct Case {
    std::vector<std::uint8_t> scans;
    int page;
  };
  const std::vector<Case> cases = {
      {{}, 1}, {{kRight}, 3}, {{kRight, kRight}, 3}, {{kRight, kLeft}, 1}, {{kLeft}, 1}};
  for (const Case& c : cases) {
    const PagingResult r = Page(article, c.scans);
    EXPECT_EQ(r.article_page, c.page);
    EXPECT_TRUE(r.matches_redraw) << "after " << c.scans.size() << " keys, page " << c.page;
    EXPECT_EQ(r.key_char, 0);
  }
}

// A right-hand row of 38 characters reaches column 79. Paging back from that pair must not
// carry its column-79 bytes into the next line of the incoming pair.
TEST(ArticlePaging, BackSlideLeavesNoTraceOfTheLastColumn) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 44; ++i) {
    const bool right_of_second_pair = i > 33;
    std::string row = "row " + std::to_string(i) + " ";
    while (row.size() < 36) row += static_cast<char>('A' + (row.size() + i) % 26);
    // A full block reaches glyph row 14, whose bytes would show on the blank line below.
    if (right_of_second_pair) row += "x\xDB";
    rows.push_back(row);
  }
  const std::string article = Rows(rows);
  for (const auto& scans :
       {std::vector<std::uint8_t>{kRight}, std::vector<std::uint8_t>{kRight, kLeft}}) {
    const PagingResult r = Page(article, scans);
    EXPECT_TRUE(r.matches_redraw) << scans.size() << " keys";
  }
}

// The pointer is hidden while the page slides; what it saved before must not come back.
TEST(ArticlePaging, PointerOverTheTextShowsTheNewPageAfterATurn) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 30; ++i)
    rows.push_back("row " + std::to_string(i * 7) + " differs per page");
  const std::string article = Rows(rows);
  for (const auto& scans :
       {std::vector<std::uint8_t>{kRight}, std::vector<std::uint8_t>{kRight, kLeft}}) {
    const PagingResult r = Page(article, scans, true);
    EXPECT_TRUE(r.matches_redraw) << scans.size();
  }
}

TEST(ArticlePaging, RightNeedsTheNextLeftPage) {
  EXPECT_EQ(Page("", {kRight}).article_page, 1);
  EXPECT_EQ(Page(Rows(Numbered(12)), {kRight}).article_page, 1);
  const PagingResult third = Page(Rows(Numbered(22)) + "\r\n", {kRight});
  EXPECT_EQ(third.article_page, 3);
  EXPECT_TRUE(third.matches_redraw);
}

}  // namespace
}  // namespace krol_test
