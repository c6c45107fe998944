// The command line of krolplay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace krolplay {

struct Options {
  std::filesystem::path module;
  std::optional<std::filesystem::path> render;
  std::optional<double> seconds;
  int loops = 0;
  int rate = 44100;
  bool info = false;
  bool dump = false;
  int amplification = 255;
  int separation = 0;
  bool pcTimer = false;
  bool noDma = false;
  std::string ultrasnd = "220,1,1,11,5";
};

// The longest --seconds: a day.
inline constexpr double kLongestSeconds = 24 * 60 * 60;

// Parses argv; on --help or a bad command line prints the message and returns the exit code
// in `exitCode` (0 for help, the launchers' usage code otherwise).
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode);

}  // namespace krolplay
