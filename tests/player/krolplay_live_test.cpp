// krolplay playing live, as a process on a pseudo-terminal, its sound going to SDL's
// file-writing audio driver (which takes it at the real-time pace of a sound card).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/player/player_songs.h"
#include "tests/support/temp_dir.h"
#include "tools/modwriter/mod_writer.h"

namespace {

namespace fs = std::filesystem;

// 64 rows at speed 1 after a first row that comes at speed 6: the song goes back to its first
// row after 0.12 + 64 * 0.02 s, and every later pass takes 1.28 s.
modwriter::Module ShortSong(const std::string& title) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.title = title;
  m.patterns[0].at(0, 1) = {0, 0, 0xF, 0x01};
  return m;
}

class KrolplayLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef KROLPLAY_PATH
    program_ = KROLPLAY_PATH;
#else
    GTEST_SKIP() << "built without the krolplay command";
#endif
  }
  void Write(const std::string& name, const modwriter::Module& m) {
    const std::vector<std::uint8_t> bytes = modwriter::WriteMod(m);
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Starts krolplay on a new pseudo-terminal with `args`.
  void Start(const std::vector<std::string>& args) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setenv("SDL_AUDIODRIVER", "disk", 1);
      ::setenv("SDL_DISKAUDIOFILE", (dir_ / "heard.raw").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program_.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program_.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // Reads what the program shows until `text` appears (true) or it ends (false).
  bool WaitFor(const std::string& text) {
    while (shown_.find(text, seen_) == std::string::npos) {
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
    seen_ = shown_.find(text, seen_) + text.size();
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits for the exit; returns the exit code (-1 if it did not exit by itself).
  int Finish() {
    WaitFor("\x01never shown");  // to the end of the output
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(master_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  double HeardSeconds() {
    std::error_code ec;
    return static_cast<double>(fs::file_size(dir_ / "heard.raw", ec)) / (44100 * 4);
  }
  std::string Path(const std::string& name) {
    return (dir_ / name).string();
  }

  fs::path program_;
  krol_test::TempDir temp_{"krolplay-live"};
  const fs::path& dir_ = temp_.path();
  int master_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
  std::size_t seen_ = 0;
};

// Live play ends at the song's end by itself, after as many passes as a render of the same
// --loops; the terminal gets its settings back.
TEST_F(KrolplayLiveTest, EndsAtTheSongsEndWithTheSameLoopsAsARender) {
  Write("song.mod", ShortSong("short"));
  Start({Path("song.mod"), "--loops", "1", "--fade", "0.25"});
  ASSERT_TRUE(WaitFor("keys: space pause")) << shown_;
  ASSERT_TRUE(WaitFor("playing")) << shown_;
  termios during{};
  ASSERT_EQ(tcgetattr(master_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(Finish(), 0) << shown_;
  // 1.40 s, one more pass of 1.28 s and the fade; the driver may add a buffer of silence.
  EXPECT_GE(HeardSeconds(), 1.40 + 1.28 + 0.25 - 0.02);
  EXPECT_LE(HeardSeconds(), 1.40 + 1.28 + 0.25 + 0.3);
  EXPECT_NE(shown_.find("order   1/1"), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("/ 0:02.6"), std::string::npos) << shown_;
}

// n goes on to the next file, p back to the one before, Up and Down move 10 s, q ends it all
// at once.
TEST_F(KrolplayLiveTest, KeysMoveThroughThePlaylistAndQuit) {
  Write("a.mod", ShortSong("first"));
  Write("b.mod", ShortSong("second"));
  Start({Path("a.mod"), Path("b.mod"), "--loops", "-1"});
  ASSERT_TRUE(WaitFor("\"first\"")) << shown_;
  ASSERT_TRUE(WaitFor("row")) << shown_;
  Type("n");
  ASSERT_TRUE(WaitFor("\"second\"")) << shown_;
  ASSERT_TRUE(WaitFor("row")) << shown_;
  Type("p");
  ASSERT_TRUE(WaitFor("\"first\"")) << shown_;
  ASSERT_TRUE(WaitFor("row")) << shown_;
  // Up runs the song on by 10 s of song time, Down takes it back.
  Type("\x1b[A");
  ASSERT_TRUE(WaitFor("  0:10.")) << shown_;
  Type("\x1b[B");
  ASSERT_TRUE(WaitFor("  0:00.")) << shown_;
  Type("\x1b[C 1m q");  // keys that do not end play, then q
  EXPECT_EQ(Finish(), 0) << shown_;
  EXPECT_EQ(shown_.find("\"second\"", shown_.rfind("\"first\"")), std::string::npos) << shown_;
}

}  // namespace
