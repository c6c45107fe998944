#include "host/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

std::string ConvertPieces(const std::vector<std::string>& pieces) {
  ConsoleText text;
  std::string out;
  for (const std::string& p : pieces) out += text.Convert(p);
  return out + text.Finish();
}

TEST(ConsoleTextTest, CodePage865BecomesUtf8) {
  EXPECT_EQ(ConvertPieces({"v1.25\xE4\xE1\r\n"}), "v1.25\u03a3\u00df\n");
  // The Nordic letters that set code page 865 apart, and a box-drawing character.
  EXPECT_EQ(ConvertPieces({"\x9B\x9D\x86\x8F\x92\x91\xC4"}),
            "\u00f8\u00d8\u00e5\u00c5\u00c6\u00e6\u2500");
  EXPECT_EQ(ConvertPieces({"\xA4\xED\xEE"}), "\u00f1\u03c6\u03b5");
}

TEST(ConsoleTextTest, LineEndsBecomeLfAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"a\r\nb\r\n"}, "a\nb\n"},   {{"a\r", "\nb"}, "a\nb"}, {{"a", "\r", "\n", "\r\n"}, "a\n\n"},
      {{"a\rb"}, "a\rb"},           {{"a\r", "b"}, "a\rb"},   {{"a\r"}, "a\r"},
      {{"a\r", "", "\n"}, "a\r\n"}, {{"\n\n"}, "\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertPieces(c.pieces), c.expected);
  }
}

}  // namespace
}  // namespace host
