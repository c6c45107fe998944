// The run digest follows what the run shows and plays: the same run gives the same lines, a
// change of picture or of sound shows from its frame on and not before.
#include "host/web/run_digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/run_setup.h"
#include "shell/krol.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class RunDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("KROL_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    fs::copy(fs::path(binary) / "run", temp_.path());
  }
  std::vector<std::string> Lines(const std::string& script) {
    LaunchOptions options;
    options.dir = temp_.path();
    options.seed = 11;
    options.frames = 300;
    RunSetup setup = PrepareRun(options, script, ".", nullptr);
    EXPECT_TRUE(setup.ok()) << setup.error;
    std::ostringstream console, diagnostics;
    Session session(setup.settings, console, diagnostics);
    RunDigest digest(session);
    session.AddListener(&digest);
    session.Run(shell::KrolMain);
    digest.Finish();
    std::vector<std::string> lines;
    std::istringstream in(digest.text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  krol_test::TempDir temp_{"krol-digest"};
};

TEST_F(RunDigestTest, FollowsPictureAndSoundFromTheirFrameOn) {
  const std::vector<std::string> plain = Lines("");
  ASSERT_EQ(plain.size(), 5u);  // frames 70, 140, 210, 280 and the end
  EXPECT_EQ(plain[0].rfind("frame 70 picture ", 0), 0u) << plain[0];
  EXPECT_EQ(plain[4].rfind("end 300 ", 0), 0u) << plain[4];
  EXPECT_EQ(Lines(""), plain);

  // Another colour scheme at frame 150: the picture changes from there, the sound does not.
  const std::vector<std::string> scheme = Lines("150 key 3\n");
  EXPECT_EQ(scheme[1], plain[1]);
  EXPECT_NE(scheme[2], plain[2]);
  EXPECT_EQ(scheme[2].substr(scheme[2].find(" sound ")), plain[2].substr(plain[2].find(" sound ")));

  // A tune started at frame 150: the sound changes from there.
  const std::vector<std::string> tune = Lines("150 key F1\n");
  EXPECT_EQ(tune[1], plain[1]);
  EXPECT_NE(tune[3].substr(tune[3].find(" sound ")), plain[3].substr(plain[3].find(" sound ")));
}

}  // namespace
}  // namespace host
