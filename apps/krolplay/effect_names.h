// Names of the engine's effect numbers as a MOD user knows them: the MOD command (its letter and
// parameter digits, such as "E6x" or "4xy") and what it does. Numbers no MOD command gives show
// "---" for the command.
#pragma once

#include <cstdint>
#include <string_view>

namespace krolplay {

// "4xy vibrato" for engine effect 04h; empty for the empty cell (7Fh).
std::string_view ModCommandName(std::uint8_t effect);
// The width every name is padded to in the dump.
inline constexpr int kEffectNameWidth = 18;

}  // namespace krolplay
