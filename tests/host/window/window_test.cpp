// The window for real, under a virtual X server: keys typed into it reach the program (with the
// keyboard's repeat), its screenshot key saves the frame it presents, the recording of the
// session replays headless to the very same screenshots and console text, and at the program's
// end the window shows the farewell text screen until a key closes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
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
  // With `framebuffer_dir` the server keeps its screen there as an XWD image, "Xvfb_screen0".
  explicit VirtualDisplay(const std::string& framebuffer_dir = "") {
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
    if (!framebuffer_dir.empty()) {
      text.push_back("-fbdir");
      text.push_back(framebuffer_dir);
    }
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

// Runs a shell command line on the display and returns what it prints.
std::string CommandOutput(const std::string& command, const std::string& display) {
  FILE* pipe = popen(("DISPLAY=" + display + " " + command).c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// A picture as RGB bytes, row by row.
struct Rgb {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  const std::uint8_t* At(int x, int y) const {
    return &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

Rgb ReadPng(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgb rgb;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.bytes.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.bytes.data(), 0, nullptr)) return Rgb{};
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  return rgb;
}

// The screen of a virtual X server from its XWD framebuffer file (a 24-bit TrueColor screen:
// 32 bits a pixel, the colours by their masks).
Rgb ReadXwdScreen(const fs::path& file) {
  const std::string data = ReadFile(file);
  auto card32 = [&](std::size_t field) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * field;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  Rgb rgb;
  if (data.size() < 100 || card32(11) != 32) return rgb;
  const std::uint32_t header = card32(0), byte_order = card32(7), bytes_per_line = card32(12);
  const std::uint32_t masks[3] = {card32(14), card32(15), card32(16)};
  const std::size_t pixels = header + std::size_t{card32(19)} * 12;
  rgb.width = static_cast<int>(card32(4));
  rgb.height = static_cast<int>(card32(5));
  if (data.size() < pixels + std::size_t{bytes_per_line} * rgb.height) return Rgb{};
  rgb.bytes.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + pixels +
                      std::size_t{bytes_per_line} * y + 4 * x;
      const std::uint32_t v = byte_order == 0
                                  ? (std::uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0])
                                  : (std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t mask = masks[c];
        const int shift = mask ? __builtin_ctz(mask) : 0;
        rgb.bytes[(static_cast<std::size_t>(y) * rgb.width + x) * 3 + c] =
            static_cast<std::uint8_t>((v & mask) >> shift);
      }
    }
  }
  return rgb;
}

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

// At the program's end the window goes on showing its last screen, the farewell lines in text
// mode (as the end-of-run shot has them, the blinking cursor apart), until a key closes it; left
// alone, it closes by itself a moment later.
TEST(WindowTest, EndShowsTheFarewellTextScreenUntilAKey) {
  if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  TempDir dir("window_end");
  const fs::path run_dir = dir / "run";
  const fs::path screen_dir = dir / "screen";
  fs::create_directories(run_dir);
  fs::create_directories(screen_dir);
  CopyPreparedFiles(run_dir);
  VirtualDisplay display(screen_dir.string());
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start";
  const ProcessOptions env = WindowEnvironment(display);
  const std::string d = display.name();
  // Square pixels at one screen pixel each: the window shows the frame as it is.
  const std::vector<std::string> args{
      "--dir",           run_dir.string(),  "--shot-dir", dir.path().string(),
      "--square-pixels", "--integer-scale", "--shot",     "300:ready.png",
      "--shot",          "end:final.png"};

  KrolProcess window(args, env);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "ready.png") || !window.Running(); }, 60s));
  ASSERT_TRUE(window.Running()) << window.Wait().err;
  ASSERT_EQ(Command({"xdotool", "search", "--sync", "--name", "KROL diskmag", "windowfocus",
                     "--sync", "%1"},
                    d),
            0);
  ASSERT_EQ(Command({"xdotool", "key", "Escape"}, d), 0);
  // The end-of-run shot is written as the end screen begins.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "final.png") || !window.Running(); }, 60s));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(window.Running()) << "the window closed at once";
  const std::string geometry =
      CommandOutput("xdotool search --name 'KROL diskmag' getwindowgeometry --shell", d);
  int x0 = -1, y0 = -1;
  for (const std::string& line : Lines(geometry)) {
    if (line.rfind("X=", 0) == 0) x0 = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y0 = std::stoi(line.substr(2));
  }
  const Rgb screen = ReadXwdScreen(screen_dir / "Xvfb_screen0");
  const auto key_sent = std::chrono::steady_clock::now();
  ASSERT_EQ(Command({"xdotool", "key", "space"}, d), 0);
  ASSERT_TRUE(WaitFor([&] { return !window.Running(); }, 30s));
  const auto closed_after = std::chrono::steady_clock::now() - key_sent;
  const ProcessResult r = window.Wait();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "go be happy");
  // Well inside the two seconds the screen would otherwise stay.
  EXPECT_LT(closed_after, 1500ms);

  const Rgb final_frame = ReadPng(dir / "final.png");
  ASSERT_EQ(final_frame.width, 640);
  ASSERT_EQ(final_frame.height, 400);
  ASSERT_GE(x0, 0) << geometry;
  ASSERT_GE(y0, 0) << geometry;
  ASSERT_GE(screen.width, x0 + 640);
  ASSERT_GE(screen.height, y0 + 400);
  int lit = 0, different = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t* want = final_frame.At(x, y);
      const std::uint8_t* shown = screen.At(x0 + x, y0 + y);
      lit += want[0] != 0;
      different += !std::equal(want, want + 3, shown);
    }
  }
  EXPECT_GT(lit, 2000);         // the farewell lines are there
  EXPECT_LE(different, 8 * 2);  // only the cursor's two lines may be in another blink phase

  // Left alone, the end screen closes by itself.
  fs::remove(dir / "ready.png");
  fs::remove(dir / "final.png");
  KrolProcess alone(args, env);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "ready.png") || !alone.Running(); }, 60s));
  ASSERT_TRUE(alone.Running()) << alone.Wait().err;
  ASSERT_EQ(Command({"xdotool", "search", "--sync", "--name", "KROL diskmag", "windowfocus",
                     "--sync", "%1"},
                    d),
            0);
  ASSERT_EQ(Command({"xdotool", "key", "Escape"}, d), 0);
  ASSERT_TRUE(WaitFor([&] { return !alone.Running(); }, 60s));
  const ProcessResult a = alone.Wait();
  EXPECT_EQ(a.exit_code, 0) << a.err;
  EXPECT_TRUE(fs::exists(dir / "final.png"));
}

// A termination signal ends the program through its own shutdown, as closing the window does,
// and the exit status says so. The program's scratch file never appears in the run directory.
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
  EXPECT_FALSE(fs::exists(run_dir / "shit.stf"));
  kill(window.pid(), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !window.Running(); }, 30s));
  const ProcessResult r = window.Wait();
  EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "go be happy");
  EXPECT_FALSE(fs::exists(run_dir / "shit.stf"));
}

}  // namespace
}  // namespace krol_test
