#include "host/run_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A script that cannot be read stops the run before it starts, naming the file and the reason;
// a directory in particular must not run as an empty script.
TEST(RunSetupTest, UnreadableScriptIsAnErrorNotAnEmptyScript) {
  krol_test::TempDir dir("krol-setup");
  const fs::path good = dir.path() / "good.krs";
  std::ofstream(good) << "5 key Down\n";
  struct Case {
    fs::path script;
    const char* reason;
  };
  for (const Case& c :
       {Case{dir.path(), "directory"}, Case{dir.path() / "missing.krs", "No such file"}}) {
    LaunchOptions options;
    options.script = c.script;
    const RunSetup setup = PrepareRun(options, std::nullopt, dir.path(), nullptr);
    EXPECT_FALSE(setup.ok()) << c.script;
    EXPECT_NE(setup.error.find(c.script.string()), std::string::npos) << setup.error;
    EXPECT_NE(setup.error.find(c.reason), std::string::npos) << setup.error;
  }
  LaunchOptions options;
  options.script = good;
  options.shots = {ShotRequest{3, "a.png"}};
  const RunSetup setup = PrepareRun(options, std::nullopt, dir.path(), nullptr);
  ASSERT_TRUE(setup.ok()) << setup.error;
  ASSERT_EQ(setup.settings.script.events.size(), 2u);
  EXPECT_EQ(setup.settings.script.events[0].frame, 3u);
  EXPECT_EQ(setup.settings.script.events[1].frame, 5u);
}

}  // namespace
}  // namespace host
