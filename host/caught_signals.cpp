/*
 * The handler only counts a signal and notes its number in two process-wide variables; an object
 * reads them relative to the count at its start.
 */
#include "host/caught_signals.h"

namespace host {
namespace {

volatile std::sig_atomic_t g_count = 0;
volatile std::sig_atomic_t g_last = 0;

void OnSignal(int signal) {
  g_count = g_count + 1;
  g_last = signal;
}

// Installs the handler unless the signal is ignored; true when it did.
bool Catch(int signal, struct sigaction& old) {
  // Passing no new action just queries the current one, which the destructor later puts back.
  if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

// If g_count is 3 here and 5 later, count() gives 2.
CaughtSignals::CaughtSignals() : base_(g_count) {
  g_last = 0;
  int_caught_ = Catch(SIGINT, old_int_);
  term_caught_ = Catch(SIGTERM, old_term_);
}

CaughtSignals::~CaughtSignals() {
  if (int_caught_) sigaction(SIGINT, &old_int_, nullptr);
  if (term_caught_) sigaction(SIGTERM, &old_term_, nullptr);
}

int CaughtSignals::count() const {
  return g_count - base_;
}

int CaughtSignals::last() const {
  return count() > 0 ? static_cast<int>(g_last) : 0;
}

}  // namespace host
