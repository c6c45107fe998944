// Every input the fuzzers found a fault with (cases/<target>/, minimised) and every seed they
// start from runs through the target's entry point here, built without the fuzzing engine: a
// fault that comes back aborts this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/seeds/seed_inputs.h"

namespace krol_fuzz {
namespace {

const std::filesystem::path kCases = std::filesystem::path(KROL_SOURCE_DIR) / "tests/fuzz/cases";

class FuzzTargetTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzTargetTest, KeptCasesRunClean) {
  const std::filesystem::path dir = kCases / GetParam();
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no kept cases for " << GetParam();
  int runs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Input input(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(RunTarget(GetParam(), input), 0);
    ++runs;
  }
  EXPECT_GT(runs, 0);
}

TEST_P(FuzzTargetTest, SeedsRunClean) {
  const auto seeds = SeedInputs(GetParam(), KROL_SOURCE_DIR);
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, input] : seeds) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunTarget(GetParam(), input), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzTargetTest, ::testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace krol_fuzz
