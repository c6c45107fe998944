// Page slides with the longest rows each slide brings in completely: the buffer must end as a
// full redraw of the new pair, with nothing of the old pair left at either edge.
#include "display/slides.h"

#include <gtest/gtest.h>

#include "display/page_buffer.h"
#include "magazine/article_pager.h"
#include "magazine/menu.h"
#include "stage.h"

namespace krol_test {
namespace {

struct SlideCase {
  const char* name;
  bool article;
  int from;  // left page shown before the slide
  int to;    // left page after it
  // Row length on page 1..4 for odd and even rows; long rows alternate with empty ones, so
  // that no incoming glyph covers what an outgoing one may have left behind.
  int odd[4];
  int even[4];
};

void PrintTo(const SlideCase& c, std::ostream* os) {
  *os << c.name;
}

// 44 rows (pages 1..4); a C9h row every fourth row checks the unindented placement.
std::vector<std::string> PageRows(const SlideCase& c) {
  std::vector<std::string> rows;
  for (int page = 0; page < 4; ++page) {
    for (int r = 1; r <= 11; ++r) {
      const int length = r % 2 == 1 ? c.odd[page] : c.even[page];
      std::string row;
      for (int k = 0; k < length; ++k) row += static_cast<char>('A' + (k + r + page) % 26);
      if (r % 4 == 0 && length > 0) row[0] = '\xC9';
      rows.push_back(row);
    }
  }
  return rows;
}

class Slides : public testing::TestWithParam<SlideCase> {};

TEST_P(Slides, EndOnAFullRedrawOfTheNewPair) {
  const SlideCase& c = GetParam();
  ProgramHarness h;
  const std::vector<std::string> rows = PageRows(c);
  h.WriteFile("Shit.Stf", c.article ? Content({"x"}, {Rows(rows)}) : Content(rows, {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    if (c.article) {
      magazine::LoadArticle(1);
      RedrawArticlePair(c.from);
      magazine::ArticlePage = static_cast<std::uint16_t>(c.to);
      c.to > c.from ? display::SlideArticleForward() : display::SlideArticleBack();
    } else {
      RedrawMenuPair(c.from);
      magazine::MenuPage = static_cast<std::uint16_t>(c.to);
      c.to > c.from ? display::SlideMenuForward() : display::SlideMenuBack();
    }
    const Bytes slid = BackBufferPageArea(h);
    EXPECT_EQ(ShownPageArea(h), slid);
    c.article ? RedrawArticlePair(c.to) : RedrawMenuPair(c.to);
    EXPECT_EQ(slid, BackBufferPageArea(h));
  }),
            0);
}

// Menu forward brings in right-hand positions 1..34 and carries out old right-hand text of up
// to 32 characters; menu back brings in 1..36 and must carry out old left-hand text from its
// first column. Article slides bring in 1..38 on the left and 37 (back) or 38 (forward) on the
// right, and carry out rows of 37.
INSTANTIATE_TEST_SUITE_P(
    LongRows, Slides,
    testing::Values(SlideCase{"MenuForward", false, 1, 3, {38, 32, 0, 0}, {0, 0, 38, 34}},
                    SlideCase{"MenuBack", false, 3, 1, {0, 0, 38, 36}, {38, 36, 0, 0}},
                    SlideCase{"ArticleForward", true, 1, 3, {37, 37, 0, 0}, {0, 0, 38, 38}},
                    SlideCase{"ArticleBack", true, 3, 1, {0, 0, 37, 37}, {38, 37, 0, 0}}),
    [](const testing::TestParamInfo<SlideCase>& info) { return info.param.name; });

}  // namespace
}  // namespace krol_test
