// The krolplay command as a process: exit codes of failed loads and bad command lines, render
// lengths, --info, odd file names, failed outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/player/player_songs.h"
#include "tests/support/temp_dir.h"
#include "tools/modwriter/mod_writer.h"

namespace {

namespace fs = std::filesystem;

class KrolplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef KROLPLAY_PATH
    program_ = KROLPLAY_PATH;
#else
    GTEST_SKIP() << "built without the krolplay command";
#endif
  }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Runs krolplay with `args`; returns its exit code, with its output in out_ and err_.
  // `prefix` goes before the command in the shell (limits, environment).
  int Run(const std::string& args, const std::string& prefix = "") {
    const std::string command = prefix + "'" + program_.string() + "' " + args + " >'" +
                                (dir_ / "out.txt").string() + "' 2>'" +
                                (dir_ / "err.txt").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    out_ = Read("out.txt");
    err_ = Read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Frames of a 16-bit stereo WAV file, from its data chunk's size.
  std::uint64_t WavFrames(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 12; i + 8 <= bytes.size();) {
      const std::uint32_t size =
          static_cast<std::uint8_t>(bytes[i + 4]) | static_cast<std::uint8_t>(bytes[i + 5]) << 8 |
          static_cast<std::uint8_t>(bytes[i + 6]) << 16 |
          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 7])) << 24;
      if (std::string(&bytes[i], 4) == "data") return size / 4;
      i += 8 + size + (size & 1);
    }
    return 0;
  }
  std::string Path(const std::string& name) {
    return "'" + (dir_ / name).string() + "'";
  }

  fs::path program_;
  krol_test::TempDir temp_{"krolplay-test"};
  const fs::path& dir_ = temp_.path();
  std::string out_, err_;
};

TEST_F(KrolplayTest, FailedLoadsReportAndExitWithTheResult) {
  Write("text.txt", std::vector<std::uint8_t>(3000, 'x'));
  const std::vector<std::uint8_t> mod = modwriter::WriteMod(player_test::EveryChannelPlays(4));
  Write("cut.mod", std::vector<std::uint8_t>(mod.begin(), mod.begin() + 2000));
  EXPECT_EQ(Run(Path("missing.mod") + " --info"), 1);
  EXPECT_NE(err_.find("missing.mod"), std::string::npos) << err_;
  EXPECT_EQ(Run(Path("text.txt") + " --info"), 4);
  EXPECT_NE(err_.find("text.txt: not a module"), std::string::npos) << err_;
  // A short file warns and still plays what was loaded.
  EXPECT_EQ(Run(Path("cut.mod") + " --render " + Path("cut.wav") + " --seconds 0.5"), 0);
  EXPECT_NE(err_.find("warning"), std::string::npos) << err_;
  EXPECT_EQ(WavFrames("cut.wav"), 22050u);
}

TEST_F(KrolplayTest, RenderLengthsAndInfo) {
  // One pattern of 64 rows at speed 6, tempo 125: the first row at 0.12 s, then 64 rows of
  // 0.12 s, so the song comes round at 7.8 s and repeats from 0.12 s.
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  ASSERT_EQ(Run(Path("song.mod") + " --info"), 0) << err_;
  EXPECT_NE(out_.find("format:       MOD"), std::string::npos) << out_;
  EXPECT_NE(out_.find("channels:     4 declared, 4 used"), std::string::npos) << out_;
  EXPECT_NE(out_.find("duration:     0:07.800"), std::string::npos) << out_;
  EXPECT_NE(out_.find("samples:      1, 32 bytes"), std::string::npos) << out_;

  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("a.wav")), 0) << err_;
  EXPECT_EQ(WavFrames("a.wav"), static_cast<std::uint64_t>((7.8 + 2.0) * 44100 + 0.5));
  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("b.wav") + " --loops 2 --rate 22050"), 0);
  EXPECT_EQ(WavFrames("b.wav"), static_cast<std::uint64_t>((7.8 + 2 * 7.68 + 2.0) * 22050 + 0.5));
  ASSERT_EQ(Run(Path("song.mod") + " --render " + Path("c.wav") + " --seconds 1.25 --pc-timer"), 0);
  EXPECT_EQ(WavFrames("c.wav"), 55125u);
}

TEST_F(KrolplayTest, BadCommandLinesExitWithTheUsageCode) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  // Not the codes of failed loads (1, 3, 4, 5), and never a hang on a length that is no number.
  for (const char* args :
       {"--bogus", "--mute 0", "--solo 1-", "--mute 1 --solo 2", "--loops -1", "--seconds 0", "--seconds -1", "--seconds nan", "--seconds inf",
        "--seconds 1e30", "--seconds 2x", "--rate 100", "--loops 101"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("x.wav") + " " + args), 120);
    EXPECT_FALSE(err_.empty());
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("--render"), std::string::npos);
}

TEST_F(KrolplayTest, AFailedOutputSaysSoAndLeavesNoFileBehind) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("d.xyz") + " --seconds 1"), 121);
  EXPECT_NE(err_.find("d.xyz"), std::string::npos) << err_;
  EXPECT_EQ(Run(Path("song.mod") + " --render " + Path("no/such/dir.wav") + " --seconds 1"), 121);
  // A disk that fills up half-way: the file is cut off by the size limit and must go.
  EXPECT_EQ(Run("--seconds 30 --render " + Path("full.wav") + " " + Path("song.mod"),
                "trap '' XFSZ; ulimit -f 64; "),
            121);
  EXPECT_NE(err_.find("cannot write"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(dir_ / "full.wav"));
}

TEST_F(KrolplayTest, AnyHostFileNamePlaysAndNoCopyIsLeftBehind) {
  modwriter::Module upper = player_test::EveryChannelPlays(4);
  upper.title = "upper";
  modwriter::Module lower = upper;
  lower.title = "lower";
  // x.mod differs from X.MOD only in case; some names need a copy under a name DOS can take.
  const char* const names[] = {"my song.mod", "a\\b.mod", "c:d.mod", "\xc3\x86\xc3\x98.mod",
                               "two..dots",   "X.MOD",    "x.mod"};
  for (const char* name : names) {
    Write(name, modwriter::WriteMod(std::string(name) == "x.mod" ? lower : upper));
  }
  fs::create_directory(dir_ / "tmp");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run(Path(name) + " --info", "TMPDIR=" + Path("tmp") + " "), 0) << err_;
    const bool isLower = std::string(name) == "x.mod";
    EXPECT_NE(out_.find(isLower ? "title:        lower" : "title:        upper"), std::string::npos)
        << out_;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  }
}

TEST_F(KrolplayTest, AnUltrasndThatNamesNoCardWarnsOfTheSilence) {
  Write("song.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  for (const char* value : {"''", "garbage"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(
        Run(Path("song.mod") + " --seconds 0.5 --render " + Path("s.wav") + " --ultrasnd " + value),
        0);
    EXPECT_NE(err_.find("stays silent"), std::string::npos) << err_;
  }
  EXPECT_EQ(Run(Path("song.mod") + " --seconds 0.5 --render " + Path("s.wav")), 0);
  EXPECT_EQ(err_, "");
}

TEST_F(KrolplayTest, NamesFromTheFileCannotCommandTheTerminal) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.title =
      "a\x1b]0;x\x07"
      "b\x7f";
  m.samples[0].name = "\x1b[2Jwipe";
  Write("names.mod", modwriter::WriteMod(m));
  ASSERT_EQ(Run(Path("names.mod") + " --info --dump"), 0) << err_;
  EXPECT_NE(out_.find("title:        a.]0;x.b.\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\".[2Jwipe\""), std::string::npos) << out_;
  EXPECT_EQ(out_.find_first_of("\x1b\x07\x7f"), std::string::npos);
}

TEST_F(KrolplayTest, DumpShowsTheDecodedCellsWithTheirCommandNames) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.patterns[0].at(1, 2) = {214, 1, 0xF, 0x03};
  m.patterns[0].at(2, 0) = {0, 0, 0xE, 0x62};
  m.patterns[0].at(2, 1) = {0, 0, 0x4, 0x37};
  Write("dump.mod", modwriter::WriteMod(m));
  ASSERT_EQ(Run(Path("dump.mod") + " --dump"), 0) << err_;
  EXPECT_NE(out_.find("orders: 00\n"), std::string::npos) << out_;
  const std::string none = "7F                    00 FF";
  EXPECT_NE(out_.find("00 | 40 00 " + none + " | 40 00 " + none + " | 40 00 " + none + " | 40 00 " +
                      none + "\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("01 | FF FF " + none + " | FF FF " + none +
                      " | 50 00 0F Fxx speed          03 FF | FF FF " + none + "\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("02 | FF FF 16 E6x loop           02 FF | FF FF 04 4xy vibrato        37 FF"),
            std::string::npos)
      << out_;
}

}  // namespace
