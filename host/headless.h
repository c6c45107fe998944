// The headless front end: the session runs as fast as the host allows, with no window and no
// audio device; sound goes only to the WAV file when one is asked for. Ctrl+C (or SIGTERM)
// works as closing the window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "host/session.h"

namespace host {

struct HeadlessSettings {
  std::optional<std::filesystem::path> wav;
  // Writes every input of the run as a replayable script.
  std::optional<std::filesystem::path> record;
};

// Returns the launcher's exit code (see Session::Run; kExitOutputFailed also when the WAV file
// or the recording could not be written).
int RunHeadless(const SessionSettings& settings, const HeadlessSettings& headless,
                const std::function<void()>& program, std::ostream& console,
                std::ostream& diagnostics);

}  // namespace host
