// Ctrl+C and termination requests for a run without a window. The first one ends the program
// through its own shutdown, as closing the window does, so that the WAV file and the recording
// are completed and the program's temporary file goes; the next one stops the run at once.
#pragma once

#include <cstdint>

#include "host/caught_signals.h"
#include "host/launch_options.h"
#include "host/session.h"

namespace host {

class StopSignals : public FrameListener {
 public:
  void OnFrame(Session& session, std::uint64_t frame) override;
  // The exit code for a run that ended after one came: 128 + the signal; else `code`.
  int ExitCode(int code) const {
    return caught_.count() > 0 && code != kExitMachineFault ? 128 + caught_.last() : code;
  }

 private:
  CaughtSignals caught_;
  int seen_ = 0;
};

}  // namespace host
