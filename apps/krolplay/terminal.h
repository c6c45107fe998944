// The terminal while krolplay plays in real time: keys without Enter, Ctrl+C and SIGTERM as a
// clean stop, and a progress line rewritten in place. The terminal's settings come back
// however the play ends.
#pragma once

#include <optional>
#include <string>

#include "host/caught_signals.h"

namespace krolplay {

enum class Key {
  kPause,
  kBackOrder,
  kForwardOrder,
  kForward,
  kBack,
  kNext,
  kPrevious,
  kMute,
  kUnmuteAll,
  kQuit
};

struct KeyPress {
  Key key;
  int channel = 0;  // kMute: 0-based channel
  bool operator==(const KeyPress&) const = default;
};

// The keys: space, cursor keys (ESC [ or ESC O and A-D), n, p, 1-9 and 0, m, q. Holds an
// escape sequence that comes in pieces; other bytes are ignored.
class KeyDecoder {
 public:
  std::optional<KeyPress> Next(char byte);

 private:
  std::string escape_;
};

// The line that tells the keys, shown when play starts on a terminal.
inline constexpr const char* kKeyHelp =
    "keys: space pause, Left/Right order, Up/Down 10 s, n/p file, 1-0 mute, m unmute, q quit";

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The next key pressed, if any (never waits).
  std::optional<KeyPress> ReadKey();
  // The signal that asked the program to stop (SIGINT, SIGTERM), 0 while none did.
  int StopSignal() const { return signals_.last(); }
  bool keys() const { return raw_; }
  // Shows `line` in place when standard output is a terminal.
  void Progress(const std::string& line);
  // Ends the line in place; the next output starts on a fresh line.
  void EndProgress();

 private:
  host::CaughtSignals signals_;
  KeyDecoder decoder_;
  bool raw_ = false;
  bool tty_out_ = false;
  bool shown_ = false;
};

}  // namespace krolplay
