// Ctrl+C and termination requests (SIGINT, SIGTERM) caught as wishes to stop while an object of
// this class lives, and counted; the handlers there were before come back afterwards. Signals
// that the parent set to be ignored stay ignored.
#pragma once

#include <csignal>

namespace host {

class CaughtSignals {
 public:
  CaughtSignals();
  ~CaughtSignals();
  CaughtSignals(const CaughtSignals&) = delete;
  CaughtSignals& operator=(const CaughtSignals&) = delete;

  // How many came since this object was made.
  int count() const;
  // The number of the last one that came (SIGINT or SIGTERM), 0 while none has.
  int last() const;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  bool int_caught_ = false;
  bool term_caught_ = false;
  int base_ = 0;
};

}  // namespace host
