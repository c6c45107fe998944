/*
 * Turns each signal caught since the last frame into one RequestClose, so two within a frame stop
 * the run.
 */
#include "host/stop_signals.h"

namespace host {

void StopSignals::OnFrame(Session& session, std::uint64_t) {
  const int signals = caught_.count();
  if (signals == seen_) return;
  if (!session.Closing()) {
    session.diagnostics() << "krol: interrupted, ending the program (again to stop at once)\n";
  }
  for (; seen_ < signals; ++seen_) session.RequestClose();
}

}  // namespace host
