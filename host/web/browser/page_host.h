// The browser front end: the session in a page, compiled to WebAssembly. The program owns the
// stack, as on the PC, so the host runs inside the retrace hook and suspends the whole program
// there (Asyncify) whenever the machine is ahead of the page's clock: the audio clock while
// sound plays, the page's own clock before. Each frame it takes the page's input, sends the
// card's sound to the audio worklet (resampled by PageResampler) and, before each suspension,
// shows the frame in the canvas. The page's script (krol-page.js) is the other half.
#pragma once

#include <functional>
#include <ostream>

#include "host/session.h"

namespace host {

struct PageView {
  bool square_pixels = false;
  bool integer_scale = false;
  bool fullscreen = false;
};

// Runs the session in the page and returns the launcher's exit code.
int RunPage(const SessionSettings& settings, const PageView& view,
            const std::function<void()>& program, std::ostream& console, std::ostream& diagnostics);

// Streams into the page's console pane (diagnostics in their own colour).
std::ostream& PageConsole();
std::ostream& PageDiagnostics();

}  // namespace host
