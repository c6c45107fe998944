// What --info and --dump print about the loaded song.
#pragma once

#include <ostream>
#include <string>

#include "player/engine/song_length.h"

namespace krolplay {

void PrintInfo(std::ostream& out, const player::SongLength& length);
void PrintDump(std::ostream& out);
const char* LoadResultText(int result);
// Names come from files and file systems: control bytes in them must not reach a terminal as
// commands, so they show as dots.
std::string Printable(std::string text);
// m:ss.mmm
std::string Duration(double seconds);

}  // namespace krolplay
