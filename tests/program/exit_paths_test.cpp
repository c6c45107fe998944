// How the program ends: normally after Esc, short of memory, and on each fatal file error; and
// what it leaves behind (files, video mode, interrupt vectors).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/runtime.h"
#include "program_harness.h"
#include "shell/startup.h"

namespace krol_test {
namespace {

using Lines = std::vector<std::string>;
// These values are compared with the AX of each recorded video BIOS call: a zero high byte selects
// "set mode" and the low byte is the mode number.
constexpr std::uint16_t kTextMode = 0x0003;
constexpr std::uint16_t kPlanarMode = 0x000E;

// The real-mode interrupt table is the first 1024 bytes of memory, 256 vectors of four bytes each.
// The result is a copy, so one taken before the run stays unchanged for comparing afterwards.
Bytes VectorTable(ProgramHarness& h) {
  const std::uint8_t* ram = h.machine().Ram();
  return Bytes(ram, ram + 1024);
}

// Finds the first exact match. With no match it returns the number of lines, so a caller must
// check the result against that before using it as an index.
std::size_t IndexOf(const Lines& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

TEST(ExitPaths, EscInTheMenuRestoresEverythingAndErasesTheContentFile) {
  ProgramHarness h;
  h.EscAt(3);
  // Taken before the program starts, so it shows the table the program must leave behind.
  const Bytes vectors = VectorTable(h);
  EXPECT_EQ(h.Run(), 0);
  EXPECT_FALSE(h.Exists("shit.stf"));
  EXPECT_EQ(h.VideoCalls(), (std::vector<std::uint16_t>{kTextMode, kPlanarMode, kTextMode}));
  EXPECT_EQ(VectorTable(h), vectors);
  EXPECT_EQ(h.ConsoleLines().back(), "go be happy");
}

TEST(ExitPaths, ShortOfMemoryEndsWithCodeOneInTextModeAndKeepsTheContentFile) {
  RunOptions options;
  // The free heap that 300 KB leaves is not written down here; the test reads the figure from the
  // program's own message and checks the other lines against it.
  options.conventional_kb = 300;
  ProgramHarness h(options);
  EXPECT_EQ(h.Run(), 1);
  const Lines lines = h.ConsoleLines();
  ASSERT_GE(lines.size(), 3u);
  // The memory report is the last three lines of output: the amount available, the refusal and the
  // shortage.
  const std::string& memory = lines[lines.size() - 3];
  const std::string prefix = "Memory available : ";
  const std::string suffix = " bytes...";
  ASSERT_EQ(memory.rfind(prefix, 0), 0u) << memory;
  ASSERT_GT(memory.size(), prefix.size() + suffix.size());
  // stol stops at the first character that is not a digit, so the suffix does no harm here. The
  // whole line is rebuilt from the number below, which catches stray characters between the number
  // and the suffix.
  const long free = std::stol(memory.substr(prefix.size()));
  ASSERT_LT(free, 200000);
  EXPECT_EQ(memory, prefix + std::to_string(free) + suffix);
  EXPECT_EQ(lines[lines.size() - 2], "Sorry - you need AT LEAST 256k of free memory!");
  EXPECT_EQ(lines.back(), "Only " + std::to_string(200000 - free) + " bytes to go!");
  // The content file is already written when memory is checked, and this way out does not erase
  // it. No video mode has been set by then either.
  EXPECT_TRUE(h.Exists("shit.stf"));
  EXPECT_TRUE(h.VideoCalls().empty());
}

// Leaves exactly `free` bytes of heap, then runs the check.
int CheckWithFree(ProgramHarness& h, std::uint32_t free) {
  // Heap is taken in pieces because GetMem gets a 16-bit size: with 150,000 bytes too many, the
  // requests are 60,000, 60,000 and 30,000. The amount left is read again after each request,
  // since rounding may take more than was asked for.
  return h.RunBody([free] {
    std::uint32_t avail = runtime::MemAvail();
    while (avail > free) {
      const std::uint32_t take = std::min<std::uint32_t>(avail - free, 60000);
      runtime::GetMem(static_cast<std::uint16_t>(take));
      avail = runtime::MemAvail();
    }
    // If rounding overshot the target, this leaves the lambda before the check runs, so a wrong
    // amount is never judged against the limit.
    ASSERT_EQ(avail, free);
    shell::CheckMemory();
  });
}

// The heap hands out 8-byte units, so 199,992 bytes is the largest figure below the limit.
TEST(ExitPaths, MemoryLimitIsTwoHundredThousandBytes) {
  {
    ProgramHarness h;
    // Exactly 200,000 bytes is enough, so the limit itself passes. One heap unit less fails below,
    // with 200,000 - 199,992 = 8 bytes reported as missing.
    EXPECT_EQ(CheckWithFree(h, 200000), 0);
    EXPECT_EQ(h.ConsoleLines(),
              (Lines{"Memory available : 200000 bytes...", "And that's enough!"}));
  }
  {
    ProgramHarness h;
    EXPECT_EQ(CheckWithFree(h, 199992), 1);
    EXPECT_EQ(h.ConsoleLines(),
              (Lines{"Memory available : 199992 bytes...",
                     "Sorry - you need AT LEAST 256k of free memory!", "Only 8 bytes to go!"}));
  }
}

// One way for the logo file to fail. `arrange` prepares the disk before the program runs, and
// `exit_code` is what the run must then return.
struct FileFailure {
  const char* name;
  int exit_code;
  std::function<void(ProgramHarness&)> arrange;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const FileFailure& c, std::ostream* os) {
  *os << c.name;
}

class FatalFileErrors : public testing::TestWithParam<FileFailure> {};

// The logo is opened after the planar screen is on: the program goes back to text mode and
// puts the vectors back before it ends.
TEST_P(FatalFileErrors, LogoFailuresEndTheProgramAfterTheScreenIsBuiltAndUndoItsSetUp) {
  RunOptions options;
  // The harness leaves the logo out, so `arrange` alone decides whether a file is there and in
  // what state.
  options.write_logo = false;
  ProgramHarness h(options);
  GetParam().arrange(h);
  const Bytes vectors = VectorTable(h);
  EXPECT_EQ(h.Run(), GetParam().exit_code);
  EXPECT_EQ(h.VideoCalls(), (std::vector<std::uint16_t>{kTextMode, kPlanarMode, kTextMode}));
  EXPECT_EQ(VectorTable(h), vectors);
  const Lines lines = h.ConsoleLines();
  // The start-up messages came first, the report is the last line.
  const std::size_t enough = IndexOf(lines, "And that's enough!");
  // Stops here if the message was not found, as IndexOf then returns the line count and the sum
  // below would mean nothing.
  ASSERT_LT(enough, lines.size());
  EXPECT_EQ(lines.size(), enough + 2);
  EXPECT_FALSE(lines.back().empty());
}

// The exit codes equal the DOS error numbers: 2 for a file that is not found, 5 for access denied.
INSTANTIATE_TEST_SUITE_P(Logo, FatalFileErrors,
                         testing::Values(FileFailure{"Missing", 2, [](ProgramHarness&) {}},
                                         FileFailure{"ReadOnly", 5,
                                                     [](ProgramHarness& h) {
                                                       h.WriteFile("Krol3.Rix", PatternLogo());
                                                       h.MakeReadOnly("Krol3.Rix");
                                                     }}),
                         [](const testing::TestParamInfo<FileFailure>& info) {
                           return info.param.name;
                         });

TEST(ExitPaths, ReadOnlyContentFileEndsTheProgramBeforeAnyMessage) {
  ProgramHarness h;
  // Ten known bytes stand in the file beforehand, so the last check can tell that the failed run
  // neither replaced nor shortened it.
  h.WriteFile("shit.stf", Bytes(10, 'x'));
  h.MakeReadOnly("shit.stf");
  EXPECT_EQ(h.Run(), 5);
  const Lines lines = h.ConsoleLines();
  // The error report is the only line, so the program stopped before the memory messages.
  ASSERT_EQ(lines.size(), 1u) << h.Console();
  EXPECT_FALSE(lines[0].empty());
  EXPECT_TRUE(h.VideoCalls().empty());
  EXPECT_EQ(h.ReadFile("shit.stf"), Bytes(10, 'x'));
}

TEST(ExitPaths, ContentFileHoldsTheEmbeddedBlockWhileTheProgramRuns) {
  ProgramHarness h;
  Bytes during;
  // The file has to be read during the run, because a normal end after Esc erases it.
  h.At(2, [&] { during = h.ReadFile("shit.stf"); });
  h.EscAt(3);
  EXPECT_EQ(h.Run(), 0);
  ASSERT_EQ(during.size(), 19918u);
}

}  // namespace
}  // namespace krol_test
