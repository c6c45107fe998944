#include "player/engine/note_trigger.h"

#include <algorithm>

#include "player/engine/channel_update.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

// What both triggers do once the channel's volume and waveform positions are set: the sounding
// note and its pitch, and the voice restart.
void SoundNote(int k, bool limitPeriod) {
  ChannelState& c = channels[k];
  const Note sounding = SoundingNote(c, Note{c.noteSemitone, c.noteOctave});
  c.playSemitone = sounding.semitone;
  c.playOctave = sounding.octave;
  // A fresh note sits exactly on its semitone; a fine step left from an earlier slide would
  // start the next linear slide from the wrong pitch.
  c.fineStep = 0;
  c.triggered = 1;
  c.period = NotePeriodOf(c, sounding);
  if (limitPeriod && (c.period < song.periodMin || c.period > song.periodMax)) {
    c.period = std::clamp(c.period, song.periodMin, song.periodMax);
    NotesFromPeriod(k);
  }
  c.frequency = ChannelFrequency(c.period);
  c.voiceAction = kVoiceRestart;
}

}  // namespace

Note NoteOfCode(std::uint8_t code) {
  return Note{static_cast<std::uint8_t>(code & 0x0F), static_cast<std::uint8_t>(code >> 4)};
}

Note SoundingNote(const ChannelState& c, Note written) {
  int s = written.semitone + c.relSemitone;
  int o = written.octave;
  if (s >= 12) {
    s -= 12;
    o += 1;
  }
  o = std::clamp(o + c.relOctave, 0, 9);
  return Note{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(o)};
}

std::uint32_t NotePeriodOf(const ChannelState& c, Note sounding) {
  return NotePeriod(sounding.semitone, sounding.octave, 0, c.pitchFactor);
}

std::uint32_t LinearPitchOf(Note sounding) {
  return (sounding.octave * 12u + sounding.semitone) * 64u;
}

void TriggerNote(int k) {
  ChannelState& c = channels[k];
  c.volume = c.baseVolume;
  c.vibPos = 0;
  c.tremPos = 0;
  SoundNote(k, true);
  c.portaTarget =
      song.linearFrequencies == 1 ? LinearPitchOf(Note{c.playSemitone, c.playOctave}) : c.period;
}

void TriggerDelayedNote(int k) {
  ChannelState& c = channels[k];
  const Note written = NoteOfCode(c.rowNote);
  c.noteSemitone = written.semitone;
  c.noteOctave = written.octave;
  c.rowNote = kNoNote;
  if (c.volumeColumn <= 0x40) {
    c.volume = c.baseVolume = c.volumeColumn;
  } else if (c.rowInstrument != kNoInstrument) {
    c.volume = c.baseVolume = c.sampleVolume;
  }
  // Half-way into the waveform: the delayed note's vibrato and tremolo start on their way down.
  c.vibPos = 0x80;
  c.tremPos = 0x80;
  SoundNote(k, false);
}

}  // namespace player
