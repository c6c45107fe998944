// The magazine text the program carries, read through the content index as the program reads
// it: every slot of the menu has its article, and the slots that cannot be chosen have empty
// placeholders.
#include <gtest/gtest.h>

#include "magazine/article_pager.h"
#include "magazine/content.h"
#include "magazine/menu.h"
#include "display/program_data.h"
#include "shell/startup.h"
#include "stage.h"

namespace krol_test {
namespace {

TEST(EmbeddedContent, SixtySixSlotsOnSixPagesWithOneArticleEach) {
  ProgramHarness h;
  EXPECT_EQ(h.RunBody([&] {
    shell::ResetProgramState();
    display::PlaceProgramData();
    magazine::WriteContentFile();
    magazine::OpenContent();
    EXPECT_EQ(magazine::MenuLineCount, 58);
    // Pairs 1-2, 3-4 and 5-6; a forward turn from pairs 1 and 3 only.
    EXPECT_EQ(magazine::MenuLineCount / 11, 5);
    EXPECT_GT(magazine::MenuRow(6, 1).length, 0);
    for (int row = 1; row <= 11; ++row) EXPECT_EQ(magazine::MenuRow(7, row).length, 0);
    for (int k = 1; k <= 66; ++k) EXPECT_NE(magazine::ArticleStart(k), 0u) << k;
    EXPECT_EQ(magazine::ArticleStart(67), 0u);

    int headings = 0;
    for (int slot = 1; slot <= 66; ++slot) {
      const magazine::RowText& row = magazine::MenuSlotRow(slot);
      headings += row.BeginsWith(magazine::kHeadingMark) ? 1 : 0;
      const bool choosable = !row.BeginsWith(magazine::kHeadingMark) &&
                             !row.BeginsWith(magazine::kEmptySlotMark) && row.length > 0;
      if (choosable) continue;
      // "~" followed by 7Fh, or by CR LF and 7Fh.
      const std::uint32_t at = magazine::ArticleStart(slot) + 1;
      const std::uint8_t first = magazine::ReadContentByte(at);
      if (first != 0x7F) {
        EXPECT_EQ(first, 0x0D) << "slot " << slot;
        EXPECT_EQ(magazine::ReadContentByte(at + 1), 0x0A) << "slot " << slot;
        EXPECT_EQ(magazine::ReadContentByte(at + 2), 0x7F) << "slot " << slot;
      }
    }
    EXPECT_EQ(headings, 8);
  }),
            0);
}

// The menu's forward slide brings in positions 1..34 of the right page, the article slides
// positions 1..38: longer rows would show cut off after a page turn.
TEST(EmbeddedContent, MenuRowsAndRightPageArticleRowsFitTheSlides) {
  ProgramHarness h;
  EXPECT_EQ(h.RunBody([&] {
    StageScreen(false);
    magazine::WriteContentFile();
    magazine::OpenContent();
    for (int page = 1; page <= 6; ++page) {
      for (int row = 1; row <= 11; ++row) {
        EXPECT_LE(magazine::MenuRow(page, row).length, 34) << page << "/" << row;
      }
    }
    for (int slot = 1; slot <= 66; ++slot) {
      magazine::LoadArticle(static_cast<std::uint16_t>(slot));
      for (int q = 2; q <= magazine::ArticlePageCount; q += 2) {
        for (int r = 1; r <= 11; ++r) {
          EXPECT_LE(magazine::ArticleRow(q, r).length, 38) << "slot " << slot << " page " << q;
        }
      }
    }
  }),
            0);
}

}  // namespace
}  // namespace krol_test
