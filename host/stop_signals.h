// Ctrl+C and termination requests for a run without a window. The first one ends the program
// through its own shutdown, as closing the window does, so that the WAV file and the recording
// are completed and the program's temporary file goes; the next one stops the run at once.
#pragma once

#include <cstdint>

#include "host/caught_signals.h"
#include "host/session.h"

namespace host {

class StopSignals : public FrameListener {
 public:
  void OnFrame(Session& session, std::uint64_t frame) override;

 private:
  CaughtSignals caught_;
  int seen_ = 0;
};

}  // namespace host
