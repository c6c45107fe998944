/*
 * Checks the conversion of program output from code page 865 to UTF-8, with CR LF pairs turned
 * into LF. Output may arrive in pieces cut anywhere, so the converter keeps state between calls,
 * and the tests feed it through one helper that also ends the stream.
 */
#include "host/console_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace host {
namespace {

// Uses a new converter for each call, so no state passes from one case to the next. Finish has to
// come last: it hands out a CR still held back at the end.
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

// The table of our own gives what the C library's converter gives, for every byte.
TEST(ConsoleTextTest, EveryByteAsTheCLibraryConvertsIt) {
  const iconv_t library = iconv_open("UTF-8", "CP865");
  if (library == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no code page 865 here";
  for (int b = 1; b < 256; ++b) {
    // A CR falls under the line-end rules and is left to the test below.
    if (b == '\r') continue;
    char in = static_cast<char>(b);
    char out[8] = {};
    // iconv moves both pointers and lowers both counts, so they are set afresh for each byte.
    // Afterwards out_p marks the end of the converted bytes.
    char* in_p = &in;
    char* out_p = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(library, &in_p, &in_left, &out_p, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(ConvertPieces({std::string(1, in)}), std::string(out, out_p)) << "byte " << b;
  }
  iconv_close(library);
}

TEST(ConsoleTextTest, LineEndsBecomeLfAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string expected;
  };
  // A CR at the end of a piece waits for the next one: "a\r" then "\nb" joins to one LF, while
  // "a\r" then "b" keeps the CR. An empty piece ends the wait too, so the LF after it no longer
  // pairs up.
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
