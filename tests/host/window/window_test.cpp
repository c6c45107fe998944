// The window for real, under a virtual X server: keys typed into it reach the program (with the
// keyboard's repeat), its screenshot key saves the frame it presents, and the recording of the
// session replays headless to the very same screenshots and console text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "krol_process.h"

extern char** environ;

namespace krol_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a command to its end; returns its exit code.
int Command(const std::vector<std::string>& args, const std::string& display) {
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A virtual X server on a display number it picks itself, for one test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> text{"Xvfb", "-displayfd",   fd,          "-screen",
                                  "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// The window's environment: this display, no sound device. Under the leak checker the
// display libraries (D-Bus, the GL driver) keep allocations until exit that are none of ours,
// so the windowed process is not leak-checked; the headless runs are.
ProcessOptions WindowEnvironment(const VirtualDisplay& display) {
  ProcessOptions env;
  env.environment = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string before = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
  env.environment.push_back("ASAN_OPTIONS=" + before + "detect_leaks=0");
  env.unset = {"WAYLAND_DISPLAY"};
  return env;
}

int CountLines(const std::string& text, const std::string& what) {
  int n = 0;
  for (const std::string& line : Lines(text)) n += line.find(what) != std::string::npos;
  return n;
}

TEST(WindowTest, TypedKeysAndScreenshotReplayHeadlessExactly) {
  if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start";

  TempDir dir("window");
  const fs::path run_dir = dir / "run";
  const fs::path shots = dir / "shots";
  fs::create_directories(run_dir);
  fs::create_directories(shots);
  CopyPreparedFiles(run_dir);
  const fs::path recording = dir / "window.krs";

  // The menu is up by frame 600; the "ready" shot tells the test so.
  const ProcessOptions env = WindowEnvironment(display);
  KrolProcess window({"--dir", run_dir.string(), "--shot-dir", shots.string(), "--seed", "77",
                      "--square-pixels", "--record", recording.string(), "--shot", "600:ready.png"},
                     env);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(shots / "ready.png") || !window.Running(); }, 60s));
  ASSERT_TRUE(window.Running()) << window.Wait().err;
  std::this_thread::sleep_for(300ms);

  const std::string d = display.name();
  ASSERT_EQ(Command({"xdotool", "search", "--sync", "--name", "KROL diskmag", "windowfocus",
                     "--sync", "%1"},
                    d),
            0);
  ASSERT_EQ(Command({"xdotool", "mousemove", "--sync", "700", "600"}, d), 0);
  ASSERT_EQ(Command({"xdotool", "key", "--delay", "150", "Down", "Down", "2"}, d), 0);
  // Held for well over the repeat delay: the keyboard repeats it. The repeat runs on the
  // virtual clock, which falls behind the wall clock on a loaded machine (a sanitizer build on
  // two cores runs at about half speed), so the hold is long and the count asked for small.
  ASSERT_EQ(Command({"xdotool", "keydown", "Up"}, d), 0);
  std::this_thread::sleep_for(3000ms);
  ASSERT_EQ(Command({"xdotool", "keyup", "Up"}, d), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(Command({"xdotool", "key", "ctrl+F5"}, d), 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(shots / "krol0001.png"); }, 10s));
  ASSERT_EQ(Command({"xdotool", "key", "Escape"}, d), 0);
  ASSERT_TRUE(WaitFor([&] { return !window.Running(); }, 60s));
  const ProcessResult shown = window.Wait();
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_FALSE(fs::exists(run_dir / "shit.stf"));
  EXPECT_EQ(Lines(shown.out).back(), "go be happy");

  const std::string script = ReadFile(recording);
  EXPECT_EQ(CountLines(script, "scan 50 00"), 2) << script;  // Down, Down
  EXPECT_EQ(CountLines(script, "scan 03 32"), 1) << script;  // "2": colour scheme 2
  EXPECT_GE(CountLines(script, "scan 48 00"), 3) << script;  // Up, repeated at least twice
  EXPECT_EQ(CountLines(script, "scan 01 1B"), 1) << script;
  EXPECT_GE(CountLines(script, " mouse "), 1) << script;
  EXPECT_EQ(CountLines(script, "shot krol0001.png"), 1) << script;

  // The same session replayed headless from its recording.
  const fs::path replay_dir = dir / "replay";
  const fs::path replay_shots = dir / "replay-shots";
  fs::create_directories(replay_dir);
  fs::create_directories(replay_shots);
  CopyPreparedFiles(replay_dir);
  const ProcessResult replay =
      RunKrol({"--headless", "--dir", replay_dir.string(), "--shot-dir", replay_shots.string(),
               "--seed", "77", "--script", recording.string()});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.out, shown.out);
  for (const char* name : {"ready.png", "krol0001.png"}) {
    const std::string window_png = ReadFile(shots / name);
    ASSERT_FALSE(window_png.empty()) << name;
    EXPECT_EQ(window_png, ReadFile(replay_shots / name)) << name;
  }
}

// Closing the window (SDL reports a termination signal the same way) ends the program through
// its own shutdown, which takes its temporary file away.
TEST(WindowTest, CloseEndsTheProgramThroughItsShutdown) {
  if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start";
  TempDir dir("window_close");
  const fs::path run_dir = dir / "run";
  fs::create_directories(run_dir);
  CopyPreparedFiles(run_dir);
  const ProcessOptions env = WindowEnvironment(display);
  KrolProcess window(
      {"--dir", run_dir.string(), "--shot-dir", dir.path().string(), "--shot", "300:ready.png"},
      env);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "ready.png") || !window.Running(); }, 60s));
  ASSERT_TRUE(window.Running()) << window.Wait().err;
  ASSERT_TRUE(fs::exists(run_dir / "shit.stf"));
  kill(window.pid(), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !window.Running(); }, 30s));
  const ProcessResult r = window.Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "go be happy");
  EXPECT_FALSE(fs::exists(run_dir / "shit.stf"));
}

}  // namespace
}  // namespace krol_test
