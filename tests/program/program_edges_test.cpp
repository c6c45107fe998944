// Edge cases of the running magazine: a fatal read while an article opens, a slot without an
// article, the elite case across menu and pager, a keypad key that is both a move and a colour
// key, the page turns of the embedded menu, and a mouse switched off.
#include <gtest/gtest.h>

#include "display/palette.h"
#include "magazine/article_pager.h"
#include "magazine/menu.h"
#include "magazine/mouse_input.h"
#include "program_harness.h"
#include "magazine/elite_case.h"
#include "stage.h"

namespace krol_test {
namespace {

using Key = std::pair<std::uint8_t, std::uint8_t>;
const Key kEnter{0x1C, 0x0D};
const Key kEsc{0x01, 0x1B};
const Key kE{0x12, 'e'};

Bytes VectorTable(ProgramHarness& h) {
  const std::uint8_t* ram = h.machine().Ram();
  return Bytes(ram, ram + 1024);
}

std::vector<std::string> ShownRows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= 11; ++r) {
    const magazine::RowText t = magazine::ArticleRow(1, r);
    rows.emplace_back(t.chars.begin(), t.chars.begin() + t.length);
  }
  return rows;
}

// The content file loses its articles while the menu runs: opening one reads past the end.
TEST(ProgramEdges, FatalReadInThePagerUndoesTheSetUp) {
  ProgramHarness h;
  const Bytes vectors = VectorTable(h);
  h.At(2, [&] { h.WriteFile("shit.stf", Bytes(100, 'x')); });
  h.Key(3, kEnter.first, kEnter.second);
  EXPECT_EQ(h.Run(), 100);
  EXPECT_EQ(h.VideoCalls(), (std::vector<std::uint16_t>{0x0003, 0x000E, 0x0003}));
  EXPECT_EQ(VectorTable(h), vectors);
  const std::vector<std::string> lines = h.ConsoleLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back(), "go be happy");
}

// A menu with more slots than the content has articles: such a slot opens an empty pair
// instead of reading the menu section as if it were an article.
TEST(ProgramEdges, SlotWithoutAnArticleOpensAnEmptyPair) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content({"one", "two", "three"}, {"first"}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::LoadArticle(1);
    magazine::LoadArticle(3);
    EXPECT_EQ(magazine::ArticlePageCount, 1);
    EXPECT_EQ(ShownRows(), std::vector<std::string>(11));
  }),
            0);
}

// "/+" starts elite; E turns it off for the next article and on again for the one after.
TEST(ProgramEdges, EliteSwitchThenTogglesReachTheNextArticleOpened) {
  ProgramHarness h;
  std::vector<std::vector<std::string>> opened;
  std::vector<int> flags;
  auto note = [&] {
    opened.push_back(ShownRows());
    flags.push_back(magazine::EliteFlag);
  };
  h.Key(2, kEnter.first, kEnter.second);
  h.At(8, note);
  h.Key(9, kEsc.first, kEsc.second);
  h.Key(14, kE.first, kE.second);
  h.Key(16, kEnter.first, kEnter.second);
  h.At(22, note);
  h.Key(23, kEsc.first, kEsc.second);
  h.Key(28, kE.first, kE.second);
  h.Key(30, kEnter.first, kEnter.second);
  h.At(36, note);
  h.Key(37, kEsc.first, kEsc.second);
  h.EscAt(42);
  ASSERT_EQ(h.Run({"/-", "/+"}), 0);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(flags, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(opened[0], opened[2]);
  EXPECT_NE(opened[0], opened[1]);
  for (std::size_t r = 0; r < opened[1].size(); ++r) {
    std::string elite = opened[1][r];
    for (char& c : elite) {
      c = static_cast<char>(magazine::EliteCase(static_cast<std::uint8_t>(c)));
    }
    EXPECT_EQ(opened[0][r], elite) << "row " << r + 1;
  }
}

// Keypad 2 with Num Lock carries the Down scan code and the character "2".
TEST(ProgramEdges, KeypadTwoMovesDownAndSelectsSchemeTwo) {
  int plain_sel = 0;
  {
    ProgramHarness h;
    h.Key(2, 0x50, 0);
    h.At(5, [&] { plain_sel = magazine::MenuSel; });
    h.EscAt(6);
    ASSERT_EQ(h.Run({"/-"}), 0);
  }
  ProgramHarness h;
  int sel = 0, scheme = 0;
  h.Key(2, 0x50, '2');
  h.At(5, [&] {
    sel = magazine::MenuSel;
    scheme = display::ColourScheme;
  });
  h.EscAt(6);
  ASSERT_EQ(h.Run({"/-"}), 0);
  EXPECT_NE(plain_sel, 3);
  EXPECT_EQ(sel, plain_sel);
  EXPECT_EQ(scheme, 2);
}

// The embedded menu: pair 3 begins with a heading, pair 1 ends with an empty heading on row
// 11 of page 2, and pair 5 is the last.
TEST(ProgramEdges, EmbeddedMenuTurnsLandOnItsItems) {
  const Key right{0x4D, 0};
  const Key up{0x48, 0};
  const Key down{0x50, 0};
  struct Case {
    std::vector<Key> keys;
    int page, sel;
  };
  const std::vector<Case> cases = {
      {{right, right}, 3, 3},                               // past the heading and its blank row
      {{right, right, up}, 1, 21},                          // last item of page 2
      {{right, right, right, right}, 5, 3},                 // to the last pair
      {{right, right, right, right, right, right}, 5, 22},  // no pair beyond it
      {{right, right, right, right, right, right, down}, 5, 22},
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    std::vector<Key> keys = c.keys;
    keys.push_back(kEsc);
    h.Type(keys);
    ASSERT_EQ(h.Run({"/-"}), 0);
    EXPECT_EQ(magazine::MenuPage, c.page) << c.keys.size() << " keys";
    EXPECT_EQ(magazine::MenuSel, c.sel) << c.keys.size() << " keys";
  }
}

// With "/-" a present driver is never read: no pointer, no click, no edge turns.
TEST(ProgramEdges, MouseSwitchedOffIgnoresThePointerAndButtons) {
  ProgramHarness h;
  h.MoveMouse(320, 200);
  h.At(3, [&] { h.MoveMouse(639, 200); });
  h.At(5, [&] { h.SetMouseButtons(1); });
  h.At(7, [&] { h.SetMouseButtons(2); });
  std::uint16_t x = 1, y = 1;
  int page = 0, sel = 0;
  h.At(10, [&] {
    x = magazine::MouseX;
    y = magazine::MouseY;
    page = magazine::MenuPage;
    sel = magazine::MenuSel;
  });
  h.EscAt(11);
  ASSERT_EQ(h.Run({"/-"}), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(sel, 3);
}

}  // namespace
}  // namespace krol_test
