// Starting a note on a channel: the arithmetic that the row's normal trigger, the target of a
// tone portamento and a delayed note share (the sample's relative note carried into the written
// note, its period and the card's frequency value), and the two kinds of trigger built on it.
#pragma once

#include <cstdint>

#include "player/engine/channel_state.h"

namespace player {

struct Note {
  std::uint8_t semitone = 0;  // 0..11
  std::uint8_t octave = 0;
};

// The note of a pattern note code (octave in the high nibble, semitone in the low one).
Note NoteOfCode(std::uint8_t code);
// The note that sounds for a written note: the sample's relative note added, a semitone past B
// carried into the next octave, the octave limited to 0..9.
Note SoundingNote(const ChannelState& c, Note written);
// The period of a sounding note for the channel's sample, not limited to the song's range.
std::uint32_t NotePeriodOf(const ChannelState& c, Note sounding);
// The linear pitch of a sounding note in 1/64 semitone (songs with linear frequencies).
std::uint32_t LinearPitchOf(Note sounding);

// The row's trigger of the note in noteSemitone/noteOctave: the period limited to the song's
// range, the tone-portamento target at the note, waveforms from their start.
void TriggerNote(int channel);
// A note delay's trigger of rowNote: the period not limited, the waveforms from half-way.
void TriggerDelayedNote(int channel);

}  // namespace player
