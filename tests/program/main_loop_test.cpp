// The whole program driven by keys: menu to article and back, tune and colour keys in both
// loops.
#include <gtest/gtest.h>

#include "program_harness.h"

namespace krol_test {
namespace {

using Key = std::pair<std::uint8_t, std::uint8_t>;
const Key kEnter{0x1C, 0x0D};
const Key kEsc{0x01, 0x1B};

Bytes PageArea(const ScreenShot& shot) {
  return Bytes(shot.planes[0].begin() + 7600, shot.planes[0].begin() + 7600 + 17200);
}

TEST(MainLoop, ArticleOpensAndTheMenuComesBackWhereItWas) {
  ProgramHarness h;
  ScreenShot menu, article, menu_again;
  h.At(4, [&] { menu = TakeScreenShot(h.pc()); });
  h.Key(5, kEnter.first, kEnter.second);
  h.At(12, [&] { article = TakeScreenShot(h.pc()); });
  h.Key(13, kEsc.first, kEsc.second);
  h.At(20, [&] { menu_again = TakeScreenShot(h.pc()); });
  h.EscAt(21);
  ASSERT_EQ(h.Run({"/-"}), 0);
  EXPECT_NE(PageArea(article), PageArea(menu));
  EXPECT_EQ(PageArea(menu_again), PageArea(menu));
  // The picture is untouched by the pages.
  EXPECT_EQ(article.planes[1], menu.planes[1]);
  EXPECT_EQ(article.planes[2], menu.planes[2]);
}

std::vector<std::string> TunesOpened(ProgramHarness& h) {
  std::vector<std::string> tunes;
  for (const std::string& name : h.OpenedFiles()) {
    if (name == "1.mod" || name == "2.mod" || name == "3.xm") tunes.push_back(name);
  }
  return tunes;
}

TEST(MainLoop, FunctionKeysSwitchTunesInMenuAndPager) {
  ProgramHarness h;
  // F1, F2, F3 and F4, F5 in the menu; F2 and F1 in the pager.
  h.Type({{0x3B, 0},
          {0x3C, 0},
          {0x3D, 0},
          {0x3E, 0},
          {0x3F, 0},
          kEnter,
          {0x3C, 0},
          {0x3B, 0},
          kEsc,
          kEsc});
  ASSERT_EQ(h.Run(), 0);
  EXPECT_EQ(TunesOpened(h),
            (std::vector<std::string>{"3.xm", "1.mod", "2.mod", "3.xm", "2.mod", "1.mod"}));
}

TEST(MainLoop, DigitInThePagerRecoloursAtOnceAndTheMenuKeepsIt) {
  ProgramHarness h;
  ScreenShot pager, menu;
  h.Key(3, kEnter.first, kEnter.second);
  h.Key(8, 0x03, '2');
  h.At(10, [&] { pager = TakeScreenShot(h.pc()); });
  h.Key(11, kEsc.first, kEsc.second);
  h.At(16, [&] { menu = TakeScreenShot(h.pc()); });
  h.EscAt(17);
  ASSERT_EQ(h.Run({"/-"}), 0);
  EXPECT_EQ(pager.dac[0], (platform::DacColour{10, 3, 1}));
  EXPECT_EQ(menu.dac, pager.dac);
}

}  // namespace
}  // namespace krol_test
