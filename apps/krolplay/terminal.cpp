#include "apps/krolplay/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace krolplay {

namespace {

termios saved{};

}  // namespace

Terminal::Terminal() {
  tty_out_ = isatty(STDOUT_FILENO) != 0;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // signals stay on for Ctrl+C
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

Terminal::~Terminal() {
  EndProgress();
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool Terminal::StopRequested() {
  if (raw_) {
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1) {
      if (c == 'q' || c == 'Q') quit_ = true;
    }
  }
  return quit_ || signals_.count() > 0;
}

void Terminal::Progress(const std::string& line) {
  if (!tty_out_) return;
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
