/*
 * Turns a failed check into a message on stderr and an abort.
 */
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/entries/fuzz_entries.h"

namespace krol_fuzz {

void Require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace krol_fuzz
