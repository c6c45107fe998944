// The 31-sample MOD loader: header, samples to card memory, and patterns converted from Amiga
// periods and MOD effects into the packed row format.
#pragma once

#include <array>
#include <cstdint>

#include "player/loaders/song_model.h"

namespace player {

// Note of the largest period in the octave 3..6 table that does not exceed p, for p 0..906.
extern const std::array<std::uint8_t, 907> kModNoteTable;

// The note code of a 12-bit Amiga period (FFh for 0).
std::uint8_t ModPeriodToNote(std::uint16_t period);
// One 4-byte MOD cell into the engine's codes.
PatternCell ConvertModCell(const std::uint8_t* cell);
// C-speed of a MOD finetune nibble (its low 4 bits as a signed number -8..7).
std::uint16_t ModFinetuneSpeed(std::uint8_t finetune);
// Channel count of the tag at bytes 1080..1083, 0 when it is no MOD tag.
std::uint16_t ModChannelsFromTag(const std::uint8_t* tag);

// Runs with the header buffer filled and song.channelCount set.
void LoadMod();

}  // namespace player
