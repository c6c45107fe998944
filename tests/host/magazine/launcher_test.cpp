// The magazine through the `krol` launcher, headless: the console, exit codes, switches, the
// emulated directory, the close, and screenshots that depend on nothing but script and seed.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "krol_process.h"
#include "platform/rom_font.h"

namespace krol_test {
namespace {

namespace fs = std::filesystem;

// Frames by which the magazine has shown its menu, and the first frame after the reader's
// last key by which a close has run the program's whole shutdown.
constexpr int kMenuFrame = 600;
constexpr int kShutdownFrames = 700;

const std::string kBanner = "KROL diskmag implementation v1.25\u03a3\u00df";

class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  void SetUp() override {
    run_ = dir_ / "run";
    fs::create_directories(run_);
    CopyPreparedFiles(run_);
  }
  void WriteScript(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }
  std::vector<std::string> Headless(std::vector<std::string> more) {
    std::vector<std::string> args{"--headless", "--dir", run_.string(), "--shot-dir",
                                  dir_.path().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  TempDir dir_;
  fs::path run_;
};

TEST_F(LauncherTest, StartUpConsoleWithSwitchesPassedThrough) {
  const ProcessResult r = RunKrol(Headless({"--frames", "100", "/-", "/+", "/x", "/-"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines[0], "PLAYER uses ULTRASND enviroment");
  EXPECT_EQ(lines[1], kBanner);
  EXPECT_EQ(lines[2], "  Mouse found!");
  EXPECT_EQ(lines[3], "  But will NOT be used!");
  EXPECT_EQ(lines[4], "  uSiNG eLiTe FoNT!! ;)");
  EXPECT_EQ(lines[5], "  But will NOT be used!");
  EXPECT_EQ(lines[6], "  For NO mouse use switch /-");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8].rfind("Memory available : ", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9], "And that's enough!");
  // Stopped at frame 100 by the host, the program never got to its shutdown; its scratch file
  // was the run's own and went with it: the run directory holds only what it held before.
  EXPECT_FALSE(fs::exists(run_ / "shit.stf"));
}

TEST_F(LauncherTest, NoMouseDriverMeansNoMouseFound) {
  const ProcessResult r = RunKrol(Headless({"--frames", "60", "--no-mouse-driver"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1], kBanner);
  EXPECT_EQ(lines[2], "  For NO mouse use switch /-");
}

TEST_F(LauncherTest, ProgramFailuresBecomeTheLaunchersExitCode) {
  fs::remove(run_ / "Krol3.Rix");
  const ProcessResult missing = RunKrol(Headless({"--frames", "3000"}));
  EXPECT_EQ(missing.exit_code, 2) << missing.out << missing.err;
  EXPECT_EQ(Lines(missing.out).at(0), "PLAYER uses ULTRASND enviroment");

  // "shit.stf" read-only: the program ends with DOS error 5 before any message.
  std::ofstream(run_ / "shit.stf") << "x";
  fs::permissions(run_ / "shit.stf", fs::perms::owner_write, fs::perm_options::remove);
  const ProcessResult read_only = RunKrol(Headless({"--frames", "3000"}));
  EXPECT_EQ(read_only.exit_code, 5) << read_only.out << read_only.err;
  EXPECT_EQ(read_only.out.find("PLAYER"), std::string::npos) << read_only.out;
}

std::vector<std::uint8_t> ReadPngRgb(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (image.width != 640 || image.height != 400 ||
      !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    return {};
  }
  return rgb;
}

// A frame of the text screen: `rows` from the top in the character ROM's glyphs, light grey on
// black, nothing else but the cursor (in either blink phase) at the start of `cursor_row`.
void ExpectTextScreen(const fs::path& file, const std::vector<std::string>& rows, int cursor_row) {
  const std::vector<std::uint8_t> rgb = ReadPngRgb(file);
  ASSERT_FALSE(rgb.empty()) << file;
  int wrong = 0, cursor_lit = 0;
  for (int y = 0; y < 400; ++y) {
    const int row = y / 16;
    for (int x = 0; x < 640; ++x) {
      const std::size_t column = static_cast<std::size_t>(x / 8);
      const auto code = static_cast<std::uint8_t>(
          row < static_cast<int>(rows.size()) && column < rows[row].size() ? rows[row][column]
                                                                           : ' ');
      const bool lit = platform::kRomFont8x16[code * 16 + y % 16] & (0x80 >> (x % 8));
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
      const bool grey = p[0] == 0xAA && p[1] == 0xAA && p[2] == 0xAA;
      const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
      if (row == cursor_row && column == 0 && (y % 16 == 13 || y % 16 == 14)) {
        cursor_lit += grey;
        wrong += !grey && !black;
        continue;
      }
      wrong += lit ? !grey : !black;
    }
  }
  EXPECT_EQ(wrong, 0) << file;
  EXPECT_TRUE(cursor_lit == 0 || cursor_lit == 16) << file << ": " << cursor_lit;
}

// The PC's text screen as the reader sees it: the first console line during the start-up
// pause, the farewell lines below an empty line at the end, and a fatal error's report alone
// on the screen that the program has set back to text mode.
TEST_F(LauncherTest, TextScreenShowsTheConsoleLinesAtStartAndEnd) {
  WriteScript("quit.krs", std::to_string(kMenuFrame) + " key Esc\n");
  const ProcessResult r = RunKrol(Headless({"--script", (dir_ / "quit.krs").string(), "--shot",
                                            "30:start.png", "--shot", "end:final.png"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectTextScreen(dir_ / "start.png", {"PLAYER uses ULTRASND enviroment"}, 1);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 5u);
  const std::vector<std::string> farewell(lines.end() - 5, lines.end());
  EXPECT_EQ(farewell[0], "");
  ExpectTextScreen(dir_ / "final.png", farewell, 5);

  fs::remove(run_ / "Krol3.Rix");
  const ProcessResult missing = RunKrol(Headless({"--shot", "end:fatal.png"}));
  ASSERT_EQ(missing.exit_code, 2) << missing.err;
  ExpectTextScreen(dir_ / "fatal.png", {Lines(missing.out).back()}, 1);
}

TEST_F(LauncherTest, CloseRunsTheProgramsOwnShutdown) {
  // Into an article first, so that the close has to leave the pager and then the menu.
  WriteScript("close.krs", std::to_string(kMenuFrame) + " key Enter\n" +
                               std::to_string(kMenuFrame + 120) + " close\n");
  const ProcessResult r = RunKrol(Headless({"--script", (dir_ / "close.krs").string(), "--frames",
                                            std::to_string(kMenuFrame + 120 + kShutdownFrames)}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(run_ / "shit.stf"));
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "go be happy");
}

TEST_F(LauncherTest, SameScriptAndSeedGiveTheSameScreenshots) {
  const std::string tour = std::to_string(kMenuFrame) + " shot menu.png\n" +
                           std::to_string(kMenuFrame + 5) + " key Down\n" +
                           std::to_string(kMenuFrame + 5) + " mouse 200 150\n" +
                           std::to_string(kMenuFrame + 40) + " shot moved.png\n";
  WriteScript("tour.krs", tour);
  const std::string stop = std::to_string(kMenuFrame + 40);
  auto run = [&](const std::string& shots, const std::string& seed) {
    fs::create_directories(dir_ / shots);
    return RunKrol({"--headless", "--dir", run_.string(), "--shot-dir", (dir_ / shots).string(),
                    "--script", (dir_ / "tour.krs").string(), "--seed", seed, "--frames", stop,
                    "--shot", std::to_string(kMenuFrame + 20) + ":extra.png"});
  };
  ASSERT_EQ(run("a", "1234").exit_code, 0);
  ASSERT_EQ(run("b", "1234").exit_code, 0);
  ASSERT_EQ(run("c", "98765").exit_code, 0);
  for (const char* name : {"menu.png", "moved.png", "extra.png"}) {
    const std::string a = ReadFile(dir_ / "a" / name);
    ASSERT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, ReadFile(dir_ / "b" / name)) << name;
  }
  // The key and the pointer reached the program; the seed reached its random numbers.
  EXPECT_NE(ReadFile(dir_ / "a" / "menu.png"), ReadFile(dir_ / "a" / "moved.png"));
  EXPECT_NE(ReadFile(dir_ / "a" / "moved.png"), ReadFile(dir_ / "c" / "moved.png"));
}

TEST_F(LauncherTest, LauncherErrorsAreReportedApart) {
  WriteScript("bad.krs", "10 key Down\n20 kick\n");
  const ProcessResult bad_script = RunKrol(Headless({"--script", (dir_ / "bad.krs").string()}));
  EXPECT_EQ(bad_script.exit_code, 120);
  EXPECT_NE(bad_script.err.find("line 2: unknown event \"kick\""), std::string::npos)
      << bad_script.err;
  EXPECT_EQ(bad_script.out, "");

  const ProcessResult no_dir = RunKrol({"--headless", "--dir", (dir_ / "nowhere").string()});
  EXPECT_EQ(no_dir.exit_code, 120);
  EXPECT_NE(no_dir.err.find("nowhere"), std::string::npos);

  const ProcessResult bad_option = RunKrol({"--headless", "--frames"});
  EXPECT_EQ(bad_option.exit_code, 120);

  const ProcessResult bad_shot =
      RunKrol(Headless({"--frames", "5", "--shot", "2:" + (dir_ / "no" / "x.png").string()}));
  EXPECT_EQ(bad_shot.exit_code, 121);
  EXPECT_NE(bad_shot.err.find("x.png"), std::string::npos);
}

TEST_F(LauncherTest, DefaultDirectoryIsTheOneTheBuildPrepared) {
  WriteScript("quit.krs", std::to_string(kMenuFrame) + " key Esc\n");
  const ProcessResult r = RunKrol({"--headless", "--script", (dir_ / "quit.krs").string(),
                                   "--frames", std::to_string(kMenuFrame + kShutdownFrames)});
  // It found the logo there, and its shutdown took "shit.stf" away again.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Lines(r.out).back(), "go be happy");
  EXPECT_FALSE(fs::exists(PreparedRunDir() / "shit.stf"));
}

TEST_F(LauncherTest, DemoTourWritesItsScreenshotsAndSaysWhere) {
  const ProcessResult r =
      RunKrol({"--demo-tour", (dir_ / "demo").string(), "--dir", run_.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("go be happy"), std::string::npos);
  int listed = 0;
  for (const std::string& line : Lines(r.out.substr(r.out.find("Demo tour screenshots:")))) {
    if (line.rfind("  /", 0) != 0) continue;
    ++listed;
    EXPECT_TRUE(fs::exists(line.substr(2))) << line;
  }
  EXPECT_EQ(listed, 6) << r.out;
  EXPECT_FALSE(fs::exists(run_ / "shit.stf"));

  // A directory it cannot make is reported before the tour, not as six failed screenshots.
  std::ofstream(dir_ / "file") << "x";
  const ProcessResult blocked =
      RunKrol({"--demo-tour", (dir_ / "file" / "demo").string(), "--dir", run_.string()});
  EXPECT_EQ(blocked.exit_code, 121);
  EXPECT_NE(blocked.err.find("cannot create " + (dir_ / "file" / "demo").string()),
            std::string::npos)
      << blocked.err;
  EXPECT_EQ(blocked.out, "");
}

// Frames, rate and channels of a sound file, and whether any sample after `from` is not silent.
struct SoundInfo {
  SF_INFO info{};
  bool sound_after = false;
};
SoundInfo ReadSound(const fs::path& file, sf_count_t from) {
  SoundInfo result;
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &result.info);
  if (f == nullptr) return result;
  std::vector<short> samples(static_cast<std::size_t>(result.info.frames * result.info.channels));
  sf_readf_short(f, samples.data(), result.info.frames);
  sf_close(f);
  for (std::size_t i = static_cast<std::size_t>(from * result.info.channels); i < samples.size();
       ++i) {
    result.sound_after = result.sound_after || samples[i] != 0;
  }
  return result;
}

TEST_F(LauncherTest, WavHoldsTheCardsSoundForTheWholeRun) {
  if (!fs::exists(run_ / "1.mod")) GTEST_SKIP() << "the build has not prepared the tunes";
  // F1 at the menu switches to the first tune; the WAV must hold it from then on.
  WriteScript("tune.krs", std::to_string(kMenuFrame) + " key F1\n");
  const int frames = kMenuFrame + 200;
  for (const char* name : {"a.wav", "b.wav"}) {
    const ProcessResult r =
        RunKrol(Headless({"--script", (dir_ / "tune.krs").string(), "--frames",
                          std::to_string(frames), "--wav", (dir_ / name).string()}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  const SoundInfo a = ReadSound(dir_ / "a.wav", 44100 * (kMenuFrame + 100) / 70);
  EXPECT_EQ(a.info.samplerate, 44100);
  EXPECT_EQ(a.info.channels, 2);
  // Frame n begins at n * 449 * 800 dots of 25.175 MHz.
  const double seconds = frames * 449.0 * 800.0 / 25'175'000.0;
  EXPECT_NEAR(static_cast<double>(a.info.frames), seconds * 44100, 0.01 * seconds * 44100);
  EXPECT_TRUE(a.sound_after);
  EXPECT_EQ(ReadFile(dir_ / "a.wav"), ReadFile(dir_ / "b.wav"));
}

TEST_F(LauncherTest, WavNeedsACardAndAWritableFile) {
  const ProcessResult no_card =
      RunKrol(Headless({"--frames", "5", "--no-card", "--wav", (dir_ / "x.wav").string()}));
  EXPECT_EQ(no_card.exit_code, 120);
  EXPECT_NE(no_card.err.find("no sound card"), std::string::npos) << no_card.err;
  const ProcessResult unwritable =
      RunKrol(Headless({"--frames", "5", "--wav", (dir_ / "none" / "x.wav").string()}));
  EXPECT_EQ(unwritable.exit_code, 121);
  EXPECT_NE(unwritable.err.find("x.wav"), std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace krol_test

namespace krol_test {
namespace {

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Two runs in one directory at once both go through their whole shutdown (which erases the
// scratch file each made), and neither leaves anything there or in the temporary directory.
// Key names in scripts take any case and the usual other names.
TEST_F(LauncherTest, TwoRunsInOneDirectoryNeverMeet) {
  const std::vector<std::string> before = Listing(run_);
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const ProcessOptions env{{"TMPDIR=" + tmp.string()}, {}};
  WriteScript("a.krs", std::to_string(kMenuFrame) + " key escape\n");
  WriteScript("b.krs", std::to_string(kMenuFrame + 50) + " key ESC\n");
  const std::string frames = std::to_string(kMenuFrame + 50 + kShutdownFrames);
  KrolProcess a(Headless({"--frames", frames, "--script", (dir_ / "a.krs").string()}), env);
  KrolProcess b(Headless({"--frames", frames, "--script", (dir_ / "b.krs").string()}), env);
  for (KrolProcess* run : {&a, &b}) {
    const ProcessResult r = run->Wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(Lines(r.out).back(), "go be happy") << r.out;
  }
  EXPECT_EQ(Listing(run_), before);
  EXPECT_TRUE(fs::is_empty(tmp));
}

// What the launcher refuses before the run, and what makes a finished run fail.
TEST_F(LauncherTest, MistakesOnTheCommandLineAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  WriteScript("bmp.krs", "5 shot a.bmp\n");
  WriteScript("long.krs", "5 key " + std::string(300, 'x') + "\x1b[2J\n");
  const std::vector<Case> cases = {
      {{"-headless"}, 120, "did you mean --headless?"},
      {{"--headless", "--dir", ""}, 120, "--dir"},
      {Headless({"--shot", "5:a.bmp"}), 120, "FILE.png, got \"5:a.bmp\""},
      {Headless({"--script", (dir_ / "bmp.krs").string()}), 120, "must end in .png"},
      {Headless({"--script", (dir_ / "long.krs").string()}), 120, "unknown key \"xxxx"},
      // The run ends at frame 10, before the shot's frame: the shot was not taken.
      {Headless({"--frames", "10", "--shot", "20:late.png"}), 121, "late.png not written"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunKrol(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_LT(r.err.find('\n'), 200u) << r.err;  // a long quote is cut
  }
  const ProcessResult help = RunKrol({"-h"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
}

// Ctrl+C ends the run through the program's shutdown, and the exit status says so.
TEST_F(LauncherTest, AnInterruptEndsTheRunWithItsSignalInTheStatus) {
  KrolProcess run(Headless({"--shot", std::to_string(kMenuFrame) + ":menu.png"}), {});
  while (!fs::exists(dir_ / "menu.png") && run.Running()) {
  }
  ASSERT_TRUE(run.Running());
  kill(run.pid(), SIGINT);
  const ProcessResult r = run.Wait();
  EXPECT_EQ(r.exit_code, 128 + SIGINT) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "go be happy");
}

// An installed copy runs from anywhere with its files in PREFIX/share/krol, which it never
// writes to.
TEST_F(LauncherTest, AnInstalledCopyRunsFromAnywhere) {
  const char* build = std::getenv("KROL_BINARY_DIR");
  if (build == nullptr) GTEST_SKIP() << "KROL_BINARY_DIR not set";
  const fs::path prefix = dir_ / "prefix";
  const std::string install =
      "cmake --install '" + std::string(build) + "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const fs::path share = prefix / "share" / "krol";
  ASSERT_TRUE(fs::exists(share / "Krol3.Rix"));
  EXPECT_TRUE(fs::exists(prefix / "share" / "doc" / "krol" / "NOTICE"));
  fs::permissions(share, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const std::vector<std::string> before = Listing(share);
  WriteScript("quit.krs", std::to_string(kMenuFrame) + " key Esc\n");
  const std::string command =
      "cd / && '" + (prefix / "bin" / "krol").string() + "' --headless --frames " +
      std::to_string(kMenuFrame + kShutdownFrames) + " --script '" + (dir_ / "quit.krs").string() +
      "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_ / "out.txt");
  EXPECT_EQ(Lines(ReadFile(dir_ / "out.txt")).back(), "go be happy");
  EXPECT_EQ(Listing(share), before);
  const std::string play = "cd / && '" + (prefix / "bin" / "krolplay").string() + "' '" +
                           (share / "1.mod").string() + "' --info >/dev/null";
  EXPECT_EQ(std::system(play.c_str()), 0);
  fs::permissions(share, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace krol_test
