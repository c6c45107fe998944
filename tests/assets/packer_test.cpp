// The packer on the issue's own sources: unchanged they give the embedded block; each broken
// rule is refused with a message that says what is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assets/assets.h"
#include "tools/content/issue_packer.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros only work in functions that return void; if loading
// fails the test is marked failed but goes on with whatever was filled in. Each call reads the
// sources afresh, so damage done in one case can't reach another.
content::IssueSources LoadSources() {
  content::IssueSources sources;
  std::vector<std::string> errors;
  EXPECT_TRUE(content::LoadIssueSources(KROL_MAGAZINE_SOURCES, sources, errors));
  return sources;
}

// Swaps the first match only. The ASSERT makes a case fail when the source no longer holds the
// text it means to break, since otherwise the sources would stay intact and the refusal would be
// missing for a confusing reason. It returns from Replace alone, so the calling test still runs
// on.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Puts every message on its own line in one string, so a case can look for its text in any of them
// and a failure prints the whole list. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& errors) {
  std::string all;
  for (const std::string& e : errors) all += e + "\n";
  return all;
}

TEST(Packer, SourcesGiveTheEmbeddedBlock) {
  const content::PackResult result = content::PackIssue(LoadSources(), content::ThisIssue());
  ASSERT_TRUE(result.ok()) << Joined(result.errors);
  // Compares byte for byte, so a change to the sources without a matching change to the embedded
  // block fails here.
  EXPECT_EQ(result.block,
            std::vector<std::uint8_t>(assets::kMagazineText.begin(), assets::kMagazineText.end()));
  // Only the sum is checked: either count may be zero, but not both.
  EXPECT_GT(result.padding + result.spare, 0u);
}

// One way to spoil the sources. The name ends up in the gtest test name, so it must be unique and
// hold only letters, digits and underscores.
struct BrokenCase {
  const char* name;
  std::function<void(content::IssueSources&)> damage;
  const char* expected;  // part of the message
};

// Found by gtest through argument-dependent lookup when it prints the parameter; without it gtest
// would fall back to dumping the struct's raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class PackerRefuses : public ::testing::TestWithParam<BrokenCase> {};

// Looks for the expected text among all the errors, because one piece of damage may break several
// rules and the order of messages is not part of the test.
TEST_P(PackerRefuses, WithAClearMessage) {
  content::IssueSources sources = LoadSources();
  GetParam().damage(sources);
  const content::PackResult result = content::PackIssue(sources, content::ThisIssue());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(Joined(result.errors).find(GetParam().expected), std::string::npos)
      << Joined(result.errors);
}

// Each case is built to trip one limit closely. The replacement in MenuLineTooLong is 31
// characters, over the 29 allowed; the digits in VerbatimRowTooWide come to 37, one over a row;
// ExtraMenuLine turns 59 lines into 60; HeadingCount turns 8 headings into 7. "Charts!" is as long
// as "Charts ", so the line keeps its length. The expected strings quote these numbers, so a
// change to the issue's shape has to be carried over here.
const BrokenCase kBroken[] = {
    {"MenuLineTooLong",
     [](auto& s) { Replace(s.menu, "Charts      ", "Charts and votes and more of it"); },
     "bytes long, more than 29"},
    {"MenuCharacterNotInCodePage",
     [](auto& s) { Replace(s.menu, "Charts ", "Charts \xE2\x82\xAC"); }, "not in code page 865"},
    {"MenuExclamationNeverDrawn", [](auto& s) { Replace(s.menu, "Charts ", "Charts!"); },
     "never drawn in the menu"},
    {"MenuByteTheMenuDrops", [](auto& s) { Replace(s.menu, "Charts ", "Charts \xE2\x96\xA0"); },
     "dropped by the menu"},
    {"ExtraMenuLine", [](auto& s) { Replace(s.menu, "Charts ", "!\nCharts "); },
     "the menu has 60 lines"},
    {"EmptyHeadingMissing", [](auto& s) { Replace(s.menu, "\n#\n", "\n!\n"); },
     "page 2 row 11 must hold an empty heading"},
    {"HeadingCount", [](auto& s) { Replace(s.menu, "# S C E N E", "!S C E N E"); }, "7 headings"},
    {"MissingArticle", [](auto& s) { Replace(s.menu, "| charts", "| chart"); },
     "there is no articles/chart.txt"},
    {"ArticleUsedTwice", [](auto& s) { Replace(s.menu, "| charts", "| credits"); },
     "already in the menu"},
    {"UnusedArticle", [](auto& s) { s.articles["spare"] = "# S P A R E\n\nNot in the menu.\n"; },
     "articles/spare.txt is in no menu line"},
    {"TildeInArticle", [](auto& s) { s.articles["charts"] += "\nA ~ in the text.\n"; },
     "would start a new article"},
    {"TabInArticle", [](auto& s) { s.articles["charts"] += "\nA\ttab.\n"; }, "tab character"},
    {"MarkerGlyphInArticle", [](auto& s) { s.articles["charts"] += "\nA \xE2\x95\x9A box.\n"; },
     "is a markup byte"},
    {"VerbatimRowTooWide",
     [](auto& s) { s.articles["charts"] += "| 0123456789012345678901234567890123456\n"; },
     "37 columns wide, more than 36"},
    {"WordLongerThanARow",
     [](auto& s) { s.articles["charts"] += "x0123456789012345678901234567890123456\n"; },
     "a word is longer than a row"},
    {"MalformedUtf8", [](auto& s) { s.articles["charts"] += "bad \xC3 byte\n"; },
     "malformed UTF-8"},
    {"EmptyArticle", [](auto& s) { s.articles["charts"] = "% only a comment\n"; },
     "the article has no text"},
    {"UnknownDirective", [](auto& s) { s.articles["charts"] += "@pagebreak\n"; },
     "unknown directive"},
    {"TooManyBytes",
     [](auto& s) {
       // Adds 40 lines of 32 bytes, 1,280 source bytes in all, which is more than the block can
       // take up.
       for (int i = 0; i < 40; ++i) s.articles["charts"] += "Twenty more words of text here.\n";
     },
     "bytes too long for the 19918-byte block: remove that many bytes"},
    {"TooFewBytes", [](auto& s) { s.articles["party"] = "# P A R T Y\n\nCold.\n"; },
     "bytes short of the 19918-byte block"},
    {"NoFiller", [](auto& s) { Replace(s.articles["greetings"], "@filler\n", ""); },
     "exactly one article must be marked @filler, not 0"},
    {"TwoFillers", [](auto& s) { s.articles["charts"] = "@filler\n" + s.articles["charts"]; },
     "exactly one article must be marked @filler, not 2"},
};

// Names each test after its case, as in
// BrokenSources/PackerRefuses.WithAClearMessage/TabInArticle, instead of by its index.
INSTANTIATE_TEST_SUITE_P(BrokenSources, PackerRefuses, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
