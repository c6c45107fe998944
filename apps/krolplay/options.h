// The command line of krolplay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace krolplay {

// The stand-alone player spreads the channels by this much unless told otherwise (the magazine
// itself plays with 0, mono): half-way to hard left and right, the pan register at 4 and 12.
inline constexpr int kDefaultSeparation = 64;
// Seconds of fade after the end of a song.
inline constexpr double kDefaultFadeSeconds = 2.0;

struct Options {
  std::vector<std::filesystem::path> modules;
  bool shuffle = false;
  std::optional<std::uint32_t> seed;            // of the shuffle; unset: from the clock
  std::optional<std::filesystem::path> render;  // "-": standard output
  bool raw = false;                             // the render as bare 16-bit PCM
  std::optional<double> seconds;
  int loops = 0;  // extra passes after the first; -1 for ever (live play only)
  double fade = kDefaultFadeSeconds;
  int start_order = 0;               // 0-based here; the command line counts from 1
  std::uint32_t muted_channels = 0;  // bit k: channel k+1
  int rate = 44100;
  bool info = false;
  bool dump = false;
  bool quiet = false;
  int amplification = 255;
  int separation = kDefaultSeparation;
  double gain_db = 0;
  bool pc_timer = false;
  bool no_dma = false;
  std::string ultrasnd = "220,1,1,11,5";

  bool ToStdout() const { return render && render->string() == "-"; }
};

// The longest --seconds: a day.
inline constexpr double kLongestSeconds = 24 * 60 * 60;

// Parses argv; on --help, --version or a bad command line prints the message and returns the
// exit code in `exitCode` (0 for help and version, the launchers' usage code otherwise).
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode);

}  // namespace krolplay
