// What --info and --dump print about the loaded song.
#pragma once

#include <ostream>

#include "player/engine/song_length.h"

namespace krolplay {

void PrintInfo(std::ostream& out, const player::SongLength& length);
void PrintDump(std::ostream& out);
const char* LoadResultText(int result);

}  // namespace krolplay
