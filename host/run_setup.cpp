/*
 * Builds the settings of one run from the parsed options and stops with an error text at the first
 * unusable input. PrepareRun checks the directory, describes the emulated PC, reads and parses the
 * script, and merges the --shot requests into its events. StartTicksForSeed supplies the clock
 * when a seed is given; otherwise PrepareRun leaves start_ticks as it was.
 */
#include "host/run_setup.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/bios.h"

namespace host {

std::uint32_t StartTicksForSeed(std::uint32_t seed) {
  // The remainder keeps the result within one day, so seeds a whole day of ticks apart start the
  // same.
  return seed % platform::Bios::kTicksPerDay;
}

std::uint32_t StartTicksNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::uint64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // About 18.2 ticks a second: noon, 43200 seconds, gives 786521. The product exceeds 32 bits late
  // in the day, hence the 64-bit `seconds`.
  return static_cast<std::uint32_t>(seconds * 1193182 / 65536);
}

RunSetup PrepareRun(const LaunchOptions& options, std::optional<std::string_view> script_text,
                    const std::filesystem::path& default_dir, const char* host_ultrasnd) {
  RunSetup setup;
  SessionSettings& s = setup.settings;

  const std::filesystem::path dir = options.dir.value_or(default_dir);
  std::error_code ec;
  // The error_code overload returns false on a failed lookup instead of throwing.
  if (!std::filesystem::is_directory(dir, ec)) {
    setup.error = "no such directory: " + dir.string();
    return setup;
  }
  s.machine.dos_directory = dir;
  s.machine.environment = EmulatedEnvironment(options, host_ultrasnd);
  s.machine.mouse_driver = options.mouse_driver;
  s.machine.card_installed = options.card;
  // Reads the environment set above, so it must follow that assignment.
  s.machine.card_port = CardPortFor(s.machine.environment);
  s.machine.card_lowpass = options.lowpass;
  if (options.seed) s.machine.start_ticks = StartTicksForSeed(*options.seed);

  std::string text;
  if (script_text) {
    text = *script_text;
  } else if (options.script) {
    // A directory opens like a file but reads as nothing: it would pass for an empty script.
    std::ifstream in;
    if (std::filesystem::is_directory(*options.script, ec)) {
      errno = EISDIR;
    } else {
      in.open(*options.script, std::ios::binary);
    }
    if (!in.is_open()) {
      setup.error =
          "cannot read the script " + options.script->string() + ": " + std::strerror(errno);
      return setup;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  ScriptResult parsed = ParseScript(text);
  if (!parsed.ok()) {
    const std::string name = script_text      ? std::string("the demo tour")
                             : options.script ? options.script->string()
                                              : std::string("script");
    setup.error = name + ": " + parsed.error;
    return setup;
  }
  s.script = std::move(parsed.script);
  for (const ShotRequest& shot : options.shots) {
    s.script.events.push_back(ScriptEvent{shot.frame, ShotEvent{shot.file}});
  }
  // A stable sort keeps the script's own events ahead of --shot requests for the same frame.
  std::stable_sort(s.script.events.begin(), s.script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });

  s.program_args = options.program_args;
  s.stop_frame = options.frames;
  s.shot_dir = options.shot_dir;
  return setup;
}

}  // namespace host
