/*
 * Turns bytes from standard input into key presses and keeps one progress line on standard output.
 * The constructor switches off line mode and echo, and the destructor puts the old settings back.
 * In between, ReadKey feeds waiting bytes to the decoder until one completes a key.
 */
#include "apps/krolplay/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace krolplay {

namespace {

termios saved{};

}  // namespace

std::optional<KeyPress> KeyDecoder::Next(char byte) {
  if (!escape_.empty()) {
    escape_.push_back(byte);
    if (escape_.size() == 2) {
      if (byte == '[' || byte == 'O') return std::nullopt;
      escape_.clear();  // Esc and a key: neither is one of ours
      return std::nullopt;
    }
    // Parameters (digits, ';') come before the final letter of a longer sequence.
    if ((byte >= '0' && byte <= '9') || byte == ';') return std::nullopt;
    // Cleared before the letter is judged, so an unknown sequence is swallowed whole. ESC [ 1 ; 5
    // C ends here with 'C' and counts as a plain Right.
    escape_.clear();
    switch (byte) {
      case 'A':
        return KeyPress{Key::kForward};
      case 'B':
        return KeyPress{Key::kBack};
      case 'C':
        return KeyPress{Key::kForwardOrder};
      case 'D':
        return KeyPress{Key::kBackOrder};
      default:
        return std::nullopt;
    }
  }
  switch (byte) {
    case '\x1b':
      escape_ = byte;
      return std::nullopt;
    case ' ':
      return KeyPress{Key::kPause};
    case 'n':
    case 'N':
      return KeyPress{Key::kNext};
    case 'p':
    case 'P':
      return KeyPress{Key::kPrevious};
    case 'm':
    case 'M':
      return KeyPress{Key::kUnmuteAll};
    case 'q':
    case 'Q':
      return KeyPress{Key::kQuit};
    default:
      // '1' gives channel 0 and '9' gives 8; '0' follows as the tenth, channel 9.
      if (byte >= '1' && byte <= '9') return KeyPress{Key::kMute, byte - '1'};
      if (byte == '0') return KeyPress{Key::kMute, 9};
      return std::nullopt;
  }
}

Terminal::Terminal() {
  tty_out_ = isatty(STDOUT_FILENO) != 0;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // signals stay on for Ctrl+C
    // With both at zero, read returns at once when no byte waits, which ends ReadKey's loop.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

Terminal::~Terminal() {
  EndProgress();
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

std::optional<KeyPress> Terminal::ReadKey() {
  if (!raw_) return std::nullopt;
  char c = 0;
  // Bytes behind a finished key stay queued for the next call; a half-received sequence waits in
  // decoder_.
  while (read(STDIN_FILENO, &c, 1) == 1) {
    if (std::optional<KeyPress> key = decoder_.Next(c)) return key;
  }
  return std::nullopt;
}

void Terminal::Progress(const std::string& line) {
  if (!tty_out_) return;
  // Erasing to the line's end removes the tail of a longer earlier text.
  std::printf("\r%s\033[K", line.c_str());
  std::fflush(stdout);
  shown_ = true;
}

void Terminal::EndProgress() {
  if (shown_) {
    std::printf("\n");
    std::fflush(stdout);
    shown_ = false;
  }
}

}  // namespace krolplay
