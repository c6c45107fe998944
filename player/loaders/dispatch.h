// The body of LoadModule: open, recognise the format by its signature, run its loader, clean
// up after a failure, close, and run the fix-up pass after a clean load.
#pragma once

#include <cstdint>
#include <string_view>

namespace player {

// Returns the load result word (2 already turned into 6).
std::uint16_t LoadModuleFile(std::string_view name, std::uint32_t startOffset,
                             std::uint8_t uploadMode);

}  // namespace player
