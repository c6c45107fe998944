// The block checker on damaged copies of the embedded block: each fault that would break the
// menu or the pager is found and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/content/content_check.h"

namespace {

using Block = std::vector<std::uint8_t>;

Block Embedded() {
  return Block(assets::kMagazineText.begin(), assets::kMagazineText.end());
}

// Index of the first 7Fh, which closes the menu; equals the block size when there is none.
std::size_t MenuEnd(const Block& b) {
  return std::find(b.begin(), b.end(), 0x7F) - b.begin();
}

// Offset of the n-th "~" (1-based) after the menu.
std::size_t ArticleStart(const Block& b, int n) {
  // Starts on the menu's 7Fh and looks one byte ahead, so when the n-th tilde is counted the step
  // lands pos on it. The block must hold at least n tildes after the menu, as nothing else ends
  // the loop.
  std::size_t pos = MenuEnd(b);
  for (int seen = 0; seen < n; ++pos) seen += b[pos + 1] == '~' ? 1 : 0;
  return pos;
}

std::size_t ArticleEnd(const Block& b, int n) {
  return std::find(b.begin() + ArticleStart(b, n), b.end(), 0x7F) - b.begin();
}

// One edit to a good block, with a piece of text that the checker's errors must then contain.
struct Damage {
  const char* name;
  std::function<void(Block&)> apply;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

class CheckerFinds : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckerFinds, TheDamage) {
  // A fresh copy for each case, so damages never add up.
  Block block = Embedded();
  GetParam().apply(block);
  const content::BlockReport report = content::CheckBlock(block, content::ThisIssue());
  std::string all;
  for (const std::string& e : report.errors) all += e + "\n";
  // Searches the joined errors for the expected text, so further errors caused by the same damage
  // do not fail the case.
  EXPECT_NE(all.find(GetParam().expected), std::string::npos) << all;
}

// The article numbers refer to the embedded block, whose last article is 66; an edit that changes
// that count must change these cases too.
const Damage kDamage[] = {
    {"NoMenuEnd",
     [](Block& b) { std::replace(b.begin(), b.end(), std::uint8_t{0x7F}, std::uint8_t{' '}); },
     "the menu section has no 7Fh"},
    {"ArticleWithoutEnd", [](Block& b) { b[ArticleEnd(b, 3)] = ' '; },
     "article 3 runs into the next article"},
    {"LastArticleWithoutEnd", [](Block& b) { b[ArticleEnd(b, 66)] = ' '; },
     "article 66 has no 7Fh before the end of the block"},
    {"TildeInsideArticle", [](Block& b) { b[ArticleStart(b, 3) + 5] = '~'; },
     "67 articles for 66 menu slots"},
    {"LoneCarriageReturn", [](Block& b) { b[ArticleEnd(b, 3) - 1] = 0x0D; }, "CR without LF"},
    {"TabInMenu", [](Block& b) { b[5] = 0x09; }, "menu line 1: byte 09h is dropped by the menu"},
    {"HeadingMarkerInsideRow", [](Block& b) { b[ArticleEnd(b, 3) - 1] = 0xC8; },
     "byte C8h is never drawn"},
    {"PlaceholderWithText", [](Block& b) { b.insert(b.begin() + ArticleStart(b, 2) + 1, 'x'); },
     "article 2 belongs to a heading or blank slot but is not empty"},
    {"OneByteTooMany", [](Block& b) { b.push_back(' '); }, "19919 bytes, 1 more than the 19918"},
    {"MenuLineWithoutCarriageReturn",
     [](Block& b) {
       const auto lf = std::find(b.begin(), b.end(), 0x0A);
       *(lf - 1) = 'x';
     },
     "menu line 1 does not end with CR LF"},
};

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(DamagedBlocks, CheckerFinds, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
