// One libFuzzer target: KROL_FUZZ_ENTRY names the entry point it feeds.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return krol_fuzz::KROL_FUZZ_ENTRY(data, size);
}
