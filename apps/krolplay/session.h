// One krolplay run: each file of the playlist on a fresh emulated PC (the module's directory
// as its current directory), the player loading it, and the card's output played or rendered.
#pragma once

#include <cstdint>
#include <string>

#include "apps/krolplay/options.h"

namespace krolplay {

// Returns the process exit code.
int RunSession(const Options& options);

// The card's base port for an ULTRASND value, read as the player reads it (220h when the value
// names none).
std::uint16_t CardPortFor(const std::string& ultrasnd);

// Songs that never come round again are cut here.
inline constexpr double kLongestSongSeconds = 20 * 60;

}  // namespace krolplay
