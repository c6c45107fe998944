// The XM loader: song header, patterns of 1 to 256 rows (packed and plain cells), multi-sample
// instruments with keymap, envelopes, auto-vibrato and fade-out, and 8- and 16-bit delta-coded
// samples placed bank by bank in card memory.
#pragma once

#include <cstdint>

#include "player/loaders/song_model.h"

namespace player {

// One cell as the file gives it, with which of its fields are present.
struct XmFileCell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;
  std::uint8_t type = 0;
  std::uint8_t param = 0;
  bool hasNote = false;
  bool hasInstrument = false;
  bool hasVolume = false;
  bool hasType = false;
  bool hasParam = false;
};

// Notes 1..96 become octave * 16 + semitone, 97 key off; 0 and everything from 98 up (no note
// of the format) give no note.
std::uint8_t ConvertXmNote(std::uint8_t note);
// The volume column minus 10h, modulo 256.
std::uint8_t ConvertXmVolume(std::uint8_t volume);
PatternCell ConvertXmCell(const XmFileCell& cell);
// A signed relative note as octave (signed high nibble) and semitone (low nibble); values
// outside -96..+95 are limited to that range.
std::uint8_t ConvertXmRelativeNote(std::int8_t relativeNote);

// Runs with the header buffer filled by the dispatcher; sets the result to 5 for versions below
// 0104h before anything else.
void LoadXm();

}  // namespace player
