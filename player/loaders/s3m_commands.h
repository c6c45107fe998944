// S3M commands (A = 0 ... Z = 25, as a cell holds them after the loader took one off the file's
// command byte) into the engine's effect numbers, and back into their letters for display.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "player/loaders/song_model.h"

namespace player {

// The last non-zero parameter seen per channel number. Several commands choose their form by it
// (D, E, F) or take it for a parameter of 0 (S), whatever command set it.
using S3mParameterMemory = std::array<std::uint8_t, kMaxChannels>;

// Converts the command in `cell.effect` (0..127; 7Fh none) with parameter `cell.param` into an
// engine effect and parameter, updating `memory` (the channel's last parameter) first.
void ConvertS3mCommand(PatternCell& cell, std::uint8_t& memory);

// Converts the effects of rowBuffer slots 0..31 with their channels' memory.
void ConvertS3mRow(S3mParameterMemory& memory);

// The S3M form of an engine effect as "D3F", "SB2" or "..." for none: the letter and a
// parameter that converts back to the same effect. Effects no S3M command gives show as "?".
std::string S3mCommandText(std::uint8_t effect, std::uint8_t param);

}  // namespace player
