// The `krol` command line:
//   krol [--headless] [--dir DIR] [--frames N] [--script FILE] [--shot FRAME:FILE.png]...
//        [--wav FILE] [--seed N] [--no-mouse-driver] [more options] [PROGRAM ARGS]
// Options come first; the first argument that is not an option (or everything after "--")
// starts the program's arguments, which pass through unchanged ("/-", "/+", ...). -h is
// --help; a single-dash word there ("-headless") is refused as a misspelt option.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Exit codes of the launcher itself. The program's own codes are 0, 1, DOS error numbers (all
// below 90), 100 and 101; these stay clear of them.
inline constexpr int kExitUsage = 120;         // bad command line, script or directory
inline constexpr int kExitOutputFailed = 121;  // a screenshot or the WAV file could not be written
inline constexpr int kExitMachineFault = 122;  // the emulated PC crashed
inline constexpr int kExitNoDisplay = 123;     // the window could not be opened
// Ended by a signal (SIGINT, SIGTERM) through the program's shutdown: 128 + the signal.

struct ShotRequest {
  std::uint64_t frame = 0;
  std::string file;
};

struct LaunchOptions {
  bool headless = false;
  // The emulated current directory; unset: the directory the build (or the installation)
  // prepared. An empty name is refused.
  std::optional<std::filesystem::path> dir;
  std::optional<std::uint64_t> frames;
  std::optional<std::filesystem::path> script;
  std::vector<ShotRequest> shots;
  std::optional<std::filesystem::path> wav;
  std::optional<std::uint32_t> seed;
  bool mouse_driver = true;
  bool card = true;
  bool lowpass = true;
  // ULTRASND for the emulated environment; unset: the host's, else the launcher's default.
  // An empty value leaves the variable out.
  std::optional<std::string> ultrasnd;
  // Where relative screenshot names (script, --shot, the screenshot key) are written.
  std::filesystem::path shot_dir = ".";
  // Writes every input of the run (keys, pointer, buttons, screenshots, close) as a script
  // that replays it headless frame for frame.
  std::optional<std::filesystem::path> record;
  // Runs the bundled demo tour headless, its screenshots into this directory.
  std::optional<std::filesystem::path> demo_tour;
  // Writes the issue as text into this directory instead of running it (from `content`, a
  // content file, when given).
  std::optional<std::filesystem::path> export_text;
  std::optional<std::filesystem::path> content;
  // Window settings.
  bool square_pixels = false;
  bool integer_scale = false;
  bool fullscreen = false;
  bool help = false;

  std::vector<std::string> program_args;
};

struct LaunchParse {
  LaunchOptions options;
  std::string error;  // empty when the command line is good
  bool ok() const { return error.empty(); }
};

LaunchParse ParseLaunchOptions(const std::vector<std::string>& args);
// A screenshot name: something before ".png" (in any case), and no NUL byte.
bool IsPngName(std::string_view file);
std::string LaunchUsage();

// The DOS environment for a run: the host's ULTRASND when it has one (or the override),
// else "ULTRASND=220,1,1,11,5".
std::vector<std::string> EmulatedEnvironment(const LaunchOptions& options,
                                             const char* host_ultrasnd);
// Base port of the card: the ULTRASND value's first field when it is one of the card's jumper
// settings (210h..260h), else 220h.
std::uint16_t CardPortFor(const std::vector<std::string>& environment);

}  // namespace host
