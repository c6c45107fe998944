// Menu navigation: the bar over selectable slots, page pairs sliding in and out, the pointer,
// the click and the elite toggle.
#include "magazine/menu.h"

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "display/page_buffer.h"
#include "magazine/keyboard_input.h"
#include "magazine/mouse_input.h"
#include "platform/mouse.h"
#include "magazine/elite_case.h"
#include "stage.h"

namespace krol_test {
namespace {

using Key = std::pair<std::uint8_t, std::uint8_t>;
// A key is its scan code and its character. The arrow keys have no character, so their second
// value is 0.
const Key kDown{0x50, 0};
const Key kUp{0x48, 0};
const Key kRight{0x4D, 0};
const Key kLeft{0x4B, 0};
const Key kEnter{0x1C, 0x0D};
const Key kEsc{0x01, 0x1B};
const Key kE{0x12, 'e'};

// Pages 1-4 full, one line on page 5. 41 LF bytes: 41 div 11 = 3, so only pairs 1 and 3 are
// reachable. Selectable display slots of pair 1: 3, 4, 6..13, 16..22; of pair 3: 3..22.
std::vector<std::string> MenuLines() {
  // A heading takes two slots, its own and the blank one after it, so "a3" is slot 3 although it
  // is the second line. In the same way MID fills slots 14 and 15, and "b5" is slot 16.
  std::vector<std::string> lines = {"\xC8TOP", "a3",  "a4",  "!gap", "a6", "",       "a8",
                                    "a9",      "a10", "a11", "b1",   "b2", "\xC8MID"};
  for (int r = 5; r <= 11; ++r) lines.push_back("b" + std::to_string(r));
  lines.push_back("\xC8P3");
  for (int r = 3; r <= 11; ++r) lines.push_back("c" + std::to_string(r));
  for (int r = 1; r <= 11; ++r) lines.push_back("d" + std::to_string(r));
  lines.push_back("e1");
  return lines;
}

// The -1 defaults are values the tests never expect, so a field that was not filled in fails its
// check. The pointer tests fill only the first four.
struct MenuOutcome {
  int slot = -1;
  int sel = -1;
  int page = -1;
  int key_char = -1;
  int elite = -1;
  bool screen_is_pair_with_bar = false;
  ScreenShot shot;
};

void InvertBar(Bytes& page_area, int n) {
  if (n < 1 || n > 22) return;
  const int row = n <= 11 ? n : n - 11;
  const int column = n <= 11 ? 2 : 42;
  for (int line = 85 + 19 * row; line <= 99 + 19 * row; ++line) {
    for (int x = column; x < column + 37; ++x) {
      std::uint8_t& b = page_area[(line - 95) * 80 + x];
      b = static_cast<std::uint8_t>(~b);
    }
  }
}

// Runs the menu with the keyboard alone.
MenuOutcome RunMenuOnce(ProgramHarness& h, std::vector<Key> keys,
                        const std::vector<std::string>& lines = MenuLines()) {
  h.WriteFile("Shit.Stf", Content(lines, {""}));
  h.Type(std::move(keys));
  MenuOutcome out;
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    // Set after the screen is staged and before the menu starts, so the pointer takes no part in
    // the run.
    magazine::MousePresent = 0;
    out.slot = magazine::RunMenu();
    out.sel = magazine::MenuSel;
    out.page = magazine::MenuPage;
    out.key_char = magazine::KeyChar;
    out.elite = magazine::EliteFlag;
    out.shot = TakeScreenShot(h.pc());
    // The screen is copied before the redraw below. That redraw supplies the reference picture:
    // the pair drawn afresh, plus the bar. Comparing the two catches anything a slide or a moved
    // bar left behind.
    Bytes shown = ShownPageArea(h);
    RedrawMenuPair(magazine::MenuPage);
    Bytes expected = BackBufferPageArea(h);
    InvertBar(expected, magazine::MenuSel);
    out.screen_is_pair_with_bar = shown == expected;
  }),
            0);
  return out;
}

struct KeyCase {
  const char* name;
  std::vector<Key> keys;
  int sel;
  int page;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case lists only the moves; the test adds the Enter that ends the menu.
class MenuKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(MenuKeys, BarEndsOnTheExpectedSlot) {
  const KeyCase& c = GetParam();
  ProgramHarness h;
  std::vector<Key> keys = c.keys;
  keys.push_back(kEnter);
  const MenuOutcome out = RunMenuOnce(h, keys);
  EXPECT_EQ(out.sel, c.sel);
  EXPECT_EQ(out.page, c.page);
  // `page` is the left page of the shown pair and `sel` counts 1 to 22 across both pages. Page 3
  // with slot 3 gives article slot 2 * 11 + 3 = 25.
  EXPECT_EQ(out.slot, (c.page - 1) * 11 + c.sel);
  EXPECT_EQ(out.key_char, 0x0D);
  EXPECT_TRUE(out.screen_is_pair_with_bar);
}

// A count of zero gives an empty list.
std::vector<Key> Repeat(Key k, int n) {
  return std::vector<Key>(n, k);
}
// Puts the groups one after another in the given order.
std::vector<Key> Join(std::vector<std::vector<Key>> parts) {
  std::vector<Key> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Down goes 3, 4, 6, since slot 5 is the "!" row. Right from 3 aims at 14, the heading, and moves
// on past its blank row to 16. Left from 16 aims at 5 and ends on 6. Left from 3 aims at -8, is
// raised to 1, then passes the heading to 3. After Right, six Downs reach 22 and the seventh turns
// the pair. In pair 3, Right goes from 3 to 14, eight Downs reach 22 and the ninth has no further
// pair to go to.
INSTANTIATE_TEST_SUITE_P(
    Navigation, MenuKeys,
    testing::Values(
        KeyCase{"StartsOnSlotThree", {}, 3, 1},
        KeyCase{"DownSkipsEmptySlotMark", {kDown, kDown}, 6, 1},
        KeyCase{"EmptyRowIsAnItem", Repeat(kDown, 3), 7, 1},
        KeyCase{"UpOnFirstItemStays", {kUp}, 3, 1},
        KeyCase{"DownIntoRightPageSkipsHeadingAndItsBlankRow", Repeat(kDown, 10), 16, 1},
        KeyCase{"RightIsElevenOnPastTheHeading", {kRight}, 16, 1},
        KeyCase{"LeftIsElevenBack", {kRight, kLeft}, 6, 1},
        KeyCase{"LeftOnFirstPairRaisesToSlotOne", {kLeft}, 3, 1},
        KeyCase{"PastSlotTwentyTwoSlidesInTheNextPair", Join({{kRight}, Repeat(kDown, 7)}), 3, 3},
        KeyCase{"UpAboveTheFirstItemSlidesBackToTheLastItem",
                Join({{kRight}, Repeat(kDown, 7), {kUp}}), 22, 1},
        KeyCase{"LastPairKeepsTheBarOnSlotTwentyTwo",
                Join({{kRight}, Repeat(kDown, 7), {kRight}, Repeat(kDown, 9)}), 22, 3},
        KeyCase{"RightOnTheRightPageTurnsThePair", {kRight, kRight}, 3, 3},
        KeyCase{"LeftOnTheLeftPageTurnsBack", Join({{kRight}, Repeat(kDown, 7), {kLeft}}), 22, 1}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// The back slide draws the tall glyphs of a row-11 heading at the left edge down to line 318;
// a forward slide after it must not pull what is left of them into the shown lines.
TEST(MenuKeys, ForwardAfterBackWithAHeadingOnRowElevenEndsOnAFullRedraw) {
  std::vector<std::string> lines;
  for (int r = 1; r <= 11; ++r) lines.push_back("a" + std::to_string(r));
  for (int r = 1; r <= 10; ++r) lines.push_back("b" + std::to_string(r));
  lines.push_back("\xC8HEADLINE");
  for (int r = 1; r <= 22; ++r) lines.push_back("c" + std::to_string(r));
  ProgramHarness h;
  // To pair 3, back to pair 1 (its last item, slot 21), forward again to pair 3.
  const MenuOutcome out = RunMenuOnce(h, {kRight, kRight, kLeft, kRight, kEnter}, lines);
  EXPECT_EQ(out.page, 3);
  // Page 3 has no heading here, so the bar lands on slot 1, where the usual test menu would give
  // slot 3.
  EXPECT_EQ(out.sel, 1);
  EXPECT_TRUE(out.screen_is_pair_with_bar);
}

TEST(MenuKeys, EscReturnsForTheEndAndEToggleRedrawsTheIndicator) {
  // The flag starts at 0, so one press turns it on and a second turns it off again.
  for (int presses = 1; presses <= 2; ++presses) {
    ProgramHarness h;
    std::vector<Key> keys = Repeat(kE, presses);
    keys.push_back(kEsc);
    const MenuOutcome out = RunMenuOnce(h, keys);
    EXPECT_EQ(out.key_char, 0x1B);
    EXPECT_EQ(out.elite, presses % 2);
    // Both texts are five characters long. The blank after "(on)" covers the last character of
    // "(off)", which would otherwise stay on the screen.
    const std::string indicator = presses % 2 == 1 ? "(on) " : "(off)";
    for (int i = 0; i < 5; ++i) {
      for (int row = 0; row < 15; ++row) {
        ASSERT_EQ(out.shot.At(2, (377 + row) * 80 + 68 + i),
                  assets::kFont[static_cast<std::uint8_t>(indicator[i]) * 16 + row]);
      }
    }
  }
}

TEST(ToggleBar, InvertsFifteenLinesOfThirtySevenColumnsAndTwiceRestores) {
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content(MenuLines(), {""}));
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    magazine::MousePresent = 0;
    // The pair is built in the back buffer and then shown without a bar, so `before` is a picture
    // free of any inversion.
    RedrawMenuPair(1);
    display::ShowPage();
    const Bytes before = ShownPageArea(h);
    // The first and last row of both pages, and the numbers just outside: 0 and 23 must leave the
    // screen as it is.
    for (int n : {0, 1, 11, 12, 22, 23}) {
      magazine::ToggleBar(n);
      Bytes expected = before;
      InvertBar(expected, n);
      EXPECT_EQ(ShownPageArea(h), expected) << n;
      magazine::ToggleBar(n);
      EXPECT_EQ(ShownPageArea(h), before) << n;
    }
  }),
            0);
}

// ---- The pointer in the menu ----

constexpr int RowY(int r) {
  return 85 + 19 * r + 7;
}

struct PointerCase {
  const char* name;
  int x, y;               // where the pointer goes at frame 3
  std::uint16_t buttons;  // pressed at frame 6, released at frame 8
  int sel;
  int page;
  int key_char;  // what the menu returned with (Esc typed at frame 12 unless clicked)
};

void PrintTo(const PointerCase& c, std::ostream* os) {
  *os << c.name;
}

class MenuPointer : public testing::TestWithParam<PointerCase> {};

TEST_P(MenuPointer, HoverAndClick) {
  const PointerCase& c = GetParam();
  ProgramHarness h;
  h.WriteFile("Shit.Stf", Content(MenuLines(), {""}));
  // Starts the pointer near the middle, away from the screen edges that turn pages, so that only
  // the move at frame 3 can have an effect.
  h.MoveMouse(320, 200);
  h.At(3, [&] { h.MoveMouse(c.x, c.y); });
  h.At(6, [&] { h.SetMouseButtons(c.buttons); });
  h.At(8, [&] { h.SetMouseButtons(0); });
  // Ends the runs in which no click did. A click returns from the menu earlier with 0Dh, so
  // `key_char` tells the two apart.
  h.EscAt(60);
  MenuOutcome out;
  EXPECT_EQ(h.RunBody([&] {
    StageScreen();
    // Many cases expect the bar to stay on slot 3, which would also be the result with no mouse at
    // all; this makes sure that the pointer is active.
    ASSERT_EQ(magazine::MousePresent, 1);
    out.slot = magazine::RunMenu();
    out.sel = magazine::MenuSel;
    out.page = magazine::MenuPage;
    out.key_char = magazine::KeyChar;
  }),
            0);
  EXPECT_EQ(out.sel, c.sel);
  EXPECT_EQ(out.page, c.page);
  EXPECT_EQ(out.key_char, c.key_char);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, MenuPointer,
    testing::Values(PointerCase{"OverAnItem", 100, RowY(6), 0, 6, 1, 0x1B},
                    PointerCase{"OverTheRightPage", 400, RowY(9), 0, 20, 1, 0x1B},
                    PointerCase{"OverAHeading", 400, RowY(3), 0, 3, 1, 0x1B},
                    PointerCase{"OverTheBlankRowUnderAHeading", 400, RowY(4), 0, 3, 1, 0x1B},
                    PointerCase{"OverAnEmptySlotMark", 100, RowY(5), 0, 3, 1, 0x1B},
                    PointerCase{"AboveTheRows", 100, 103, 0, 3, 1, 0x1B},
                    PointerCase{"BelowTheRows", 100, 309, 0, 3, 1, 0x1B},
                    PointerCase{"ClickOnAnItem", 100, RowY(8), 1, 8, 1, 0x0D},
                    PointerCase{"RightButtonDoesNothing", 100, RowY(8), 2, 8, 1, 0x1B},
                    PointerCase{"BothButtonsAreALeftClick", 100, RowY(8), 3, 8, 1, 0x0D},
                    PointerCase{"ClickAboveTheRowsDoesNothing", 100, 98, 1, 3, 1, 0x1B},
                    PointerCase{"RightEdgeTurnsThePair", 639, 200, 0, 3, 3, 0x1B}),
    [](const testing::TestParamInfo<PointerCase>& info) { return info.param.name; });

TEST(MenuPointer, EdgesSetThePointerBack) {
  // The right edge turns to pair 3 and moves the pointer in to 617. At the left edge there is no
  // earlier pair, so page 1 stays, yet the pointer is still moved in, to 12.
  for (const auto& [x, expected_x, page] : {std::tuple{639, 617, 3}, std::tuple{0, 12, 1}}) {
    ProgramHarness h;
    h.WriteFile("Shit.Stf", Content(MenuLines(), {""}));
    h.MoveMouse(320, 200);
    // The callback keeps its own copy of x, made from the structured binding.
    h.At(3, [&, x = x] { h.MoveMouse(x, 200); });
    h.EscAt(60);
    // Zero is no page number, so a menu that never ran cannot pass the page check.
    int final_page = 0;
    EXPECT_EQ(h.RunBody([&] {
      StageScreen();
      magazine::RunMenu();
      final_page = magazine::MenuPage;
    }),
              0);
    EXPECT_EQ(h.pc().mouse().X(), expected_x);
    EXPECT_EQ(final_page, page);
  }
}

}  // namespace
}  // namespace krol_test
