// The terminal while krolplay plays in real time: keys without Enter (q stops), Ctrl+C as a
// clean stop, and a progress line rewritten in place.
#pragma once

#include <string>

#include "host/caught_signals.h"

namespace krolplay {

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // True once q was pressed or an interrupt signal came.
  bool StopRequested();
  // Shows `line` in place when standard output is a terminal.
  void Progress(const std::string& line);
  void EndProgress();

 private:
  host::CaughtSignals signals_;
  bool quit_ = false;
  bool raw_ = false;
  bool tty_out_ = false;
  bool shown_ = false;
};

}  // namespace krolplay
