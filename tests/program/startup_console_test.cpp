// The console phase: messages in order for the switches, the memory check, and the farewell.
#include <gtest/gtest.h>

#include "program_harness.h"

namespace krol_test {
namespace {

using Lines = std::vector<std::string>;

const std::string kBanner = "KROL diskmag implementation v1.25\xE4\xE1";

Lines Farewell() {
  return {"", "KROL diskmag was put together by the KROL crew - thanks for reading!",
          "Next issue: when it is done, as always.", "whoops whoos no time to finish hurry hurry",
          "go be happy"};
}

// The rows of the text screen (characters at B800h), trailing blanks and blank rows at the
// bottom left out.
Lines TextRows(ProgramHarness& h) {
  Lines rows;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      text.push_back(static_cast<char>(h.machine().Read8(0xB8000 + (row * 80 + column) * 2)));
    }
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

struct SwitchCase {
  const char* name;
  bool mouse_driver;
  std::vector<std::string> args;
  Lines after_banner;  // the lines between the banner and "  For NO mouse use switch /-"
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupMessages : public testing::TestWithParam<SwitchCase> {};

TEST_P(StartupMessages, PrintsTheLinesInOrderAndEndsWithTheFarewell) {
  const SwitchCase& c = GetParam();
  RunOptions options;
  options.mouse_driver = c.mouse_driver;
  ProgramHarness h(options);
  h.EscAt(5);
  // The console lines stand on the text screen, one a row, until the mode set clears it.
  Lines before_clear;
  h.OnVideoCall([&](std::uint16_t ax) {
    if (ax == 0x0003 && before_clear.empty()) before_clear = TextRows(h);
  });
  EXPECT_EQ(h.Run(c.args), 0);

  Lines lines = h.ConsoleLines();
  EXPECT_EQ(before_clear, Lines(lines.begin(), lines.end() - Farewell().size()));
  EXPECT_EQ(TextRows(h), Farewell());
  EXPECT_EQ(h.machine().Read16(0x450), 0x0500);  // the cursor on the row below
  Lines expected = {"PLAYER uses ULTRASND enviroment", kBanner};
  expected.insert(expected.end(), c.after_banner.begin(), c.after_banner.end());
  expected.push_back("  For NO mouse use switch /-");
  expected.push_back("");
  ASSERT_GE(lines.size(), expected.size() + 2 + Farewell().size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + expected.size()), expected);
  const std::string& memory = lines[expected.size()];
  EXPECT_EQ(memory.rfind("Memory available : ", 0), 0u) << memory;
  EXPECT_EQ(lines[expected.size() + 1], "And that's enough!");
  EXPECT_EQ(Lines(lines.end() - Farewell().size(), lines.end()), Farewell());
  EXPECT_EQ(lines.size(), expected.size() + 2 + Farewell().size());
  EXPECT_FALSE(h.Exists("shit.stf"));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, StartupMessages,
    testing::Values(
        SwitchCase{"NoArguments", true, {}, {"  Mouse found!"}},
        SwitchCase{"NoDriver", false, {}, {}},
        SwitchCase{"NoMouseTwice",
                   true,
                   {"/-", "/-"},
                   {"  Mouse found!", "  But will NOT be used!", "  But will NOT be used!"}},
        SwitchCase{"NoMouseWithoutDriver", false, {"/-"}, {"  But will NOT be used!"}},
        SwitchCase{"Elite", true, {"/+"}, {"  Mouse found!", "  uSiNG eLiTe FoNT!! ;)"}},
        SwitchCase{"BothInOrder",
                   true,
                   {"/+", "/-"},
                   {"  Mouse found!", "  uSiNG eLiTe FoNT!! ;)", "  But will NOT be used!"}},
        SwitchCase{"LookAlikesIgnored",
                   true,
                   {"/=", "/-x", "-", "/", "//+", "+/", "/-/-", "/+1"},
                   {"  Mouse found!"}}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace krol_test
