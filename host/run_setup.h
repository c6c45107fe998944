// Turns the launcher's options into the settings of one run: the emulated PC (directory,
// environment with ULTRASND, mouse driver, card, clock), the script (from a file or given text)
// with the --shot requests merged in, and the stop frame.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/launch_options.h"
#include "host/session.h"

namespace host {

struct RunSetup {
  SessionSettings settings;
  std::string error;  // empty when the run can start
  bool ok() const { return error.empty(); }
};

// `script_text` replaces the --script file (the demo tour brings its own). `default_dir` is
// used when the options name no directory; `host_ultrasnd` is the host's ULTRASND or nullptr.
RunSetup PrepareRun(const LaunchOptions& options, std::optional<std::string_view> script_text,
                    const std::filesystem::path& default_dir, const char* host_ultrasnd);

// BIOS ticks since midnight for a --seed value: the seed is the time of day the clock starts
// from, so the program's Randomize (DOS time of day) takes it up.
std::uint32_t StartTicksForSeed(std::uint32_t seed);
// BIOS ticks since midnight of the host's local time: where an interactive run starts its clock.
std::uint32_t StartTicksNow();

}  // namespace host
