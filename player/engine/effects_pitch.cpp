// Pitch effects: arpeggio, the portamentos, tone portamento, vibrato, glissando, waveform and
// finetune. Slides only ask for a period change (periodDelta); the per-channel update applies
// it, in periods or, in songs with linear frequencies, in 1/64 semitone.
#include <algorithm>

#include "player/engine/channel_update.h"
#include "player/engine/effect_list.h"
#include "player/engine/note_trigger.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

void PitchUp(int k, int d) {
  channels[k].periodDelta -= d;
}
void PitchDown(int k, int d) {
  channels[k].periodDelta += d;
}

// 00h: the base note, the note y semitones up and the note x semitones up, one per tick.
void ArpeggioRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (p != 0) {
    const std::uint8_t s0 = c.playSemitone;
    const std::uint8_t o0 = c.playOctave;
    c.arpNotes[0] = {s0, o0};
    c.arpFrequency[0] = c.frequency;
    const std::uint8_t offsets[2] = {static_cast<std::uint8_t>(p & 0x0F),
                                     static_cast<std::uint8_t>(p >> 4)};
    for (int i = 0; i < 2; ++i) {
      int s = s0 + offsets[i];
      int o = o0;
      while (s >= 12) {
        ++o;
        if (o > 9) {
          s = 11;
          o = 10;
          break;
        }
        s -= 12;
      }
      const Note note{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(o)};
      c.arpNotes[i + 1] = {note.semitone, note.octave};
      c.arpFrequency[i + 1] = ChannelFrequency(NotePeriodOf(c, note));
    }
  }
  c.arpActive = 1;
}

void PortaUpTick(int k, std::uint8_t p) {
  PitchUp(k, 4 * p);
}
void PortaDownTick(int k, std::uint8_t p) {
  PitchDown(k, 4 * p);
}
void FinePortaUpRow(int k, std::uint8_t p) {
  PitchUp(k, 4 * p);
}
void FinePortaDownRow(int k, std::uint8_t p) {
  PitchDown(k, 4 * p);
}
void ExtraFinePortaUpRow(int k, std::uint8_t p) {
  PitchUp(k, p);
}
void ExtraFinePortaDownRow(int k, std::uint8_t p) {
  PitchDown(k, p);
}

// The note of a tone-portamento row is its target, not a new note.
void SetPortaTarget(ChannelState& c) {
  if (c.rowNote >= 0xFD) return;
  const Note target = SoundingNote(c, NoteOfCode(c.rowNote));
  c.portaTarget = song.linearFrequencies == 1 ? LinearPitchOf(target) : NotePeriodOf(c, target);
}

// Moves towards the target by at most portaSpeed and stops exactly on it.
void TonePortaStep(int k) {
  ChannelState& c = channels[k];
  const int speed = c.portaSpeed;
  if (song.linearFrequencies == 1) {
    const int current = (c.playOctave * 12 + c.playSemitone) * 64 + c.fineStep;
    const int target = static_cast<std::uint16_t>(c.portaTarget);
    if (target >= current) {
      PitchUp(k, std::min(target - current, speed));
    } else {
      PitchDown(k, std::min(current - target, speed));
    }
    return;
  }
  if (c.portaTarget > c.period) {
    PitchDown(k, static_cast<int>(std::min<std::uint32_t>(c.portaTarget - c.period, speed)));
  } else if (c.portaTarget < c.period) {
    PitchUp(k, static_cast<int>(std::min<std::uint32_t>(c.period - c.portaTarget, speed)));
  }
}

void TonePortaRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (p != 0) c.portaSpeed = static_cast<std::uint16_t>(4 * p);
  SetPortaTarget(c);
}
void TonePortaTick(int k, std::uint8_t) {
  TonePortaStep(k);
}

void TonePortaVolumeSlideRow(int k, std::uint8_t) {
  SetPortaTarget(channels[k]);
}
void TonePortaVolumeSlideTick(int k, std::uint8_t p) {
  VolumeSlideStep(channels[k], p);
  TonePortaStep(k);
}

// Without vibrato in the previous row the vibrato starts from the unmodulated frequency; a
// volume-column vibrato starts from what the card plays.
void StartVibratoFrequency(ChannelState& c) {
  if (c.vibPrevRow == 0) c.vibFrequency = c.vibMode == 2 ? c.writtenFrequency : c.frequency;
}

void VibratoSetUp(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if ((p & 0x0F) != 0) c.vibDepth = p & 0x0F;
  if ((p >> 4) != 0) c.vibSpeed = static_cast<std::uint8_t>(4 * (p >> 4));
  StartVibratoFrequency(c);
}

void VibratoStep(int k, int shift) {
  ChannelState& c = channels[k];
  c.vibPos = static_cast<std::uint8_t>(c.vibPos + c.vibSpeed);
  PitchDown(k, (kWaveforms[playback.vibratoWave][c.vibPos] * c.vibDepth) >> shift);
}

void VibratoTick(int k, std::uint8_t) {
  VibratoStep(k, 5);
}
void FineVibratoTick(int k, std::uint8_t) {
  VibratoStep(k, 7);
}

void VibratoVolumeSlideRow(int k, std::uint8_t) {
  StartVibratoFrequency(channels[k]);
}
void VibratoVolumeSlideTick(int k, std::uint8_t p) {
  VolumeSlideStep(channels[k], p);
  VibratoStep(k, 5);
}

void GlissandoRow(int k, std::uint8_t p) {
  channels[k].glissando = p;
}

// Only tables 0..3 (sine, falling ramp, square, random) are the effects' own; parameters 4..15
// take the table of their low two bits, so a parameter whose upper bits mean something to other
// players still selects the waveform it names.
void VibratoWaveformRow(int, std::uint8_t p) {
  playback.vibratoWave = static_cast<std::uint8_t>(p & 3);
}

// The new finetune counts from the next note on; the note now sounding keeps its pitch.
void SetFinetuneRow(int k, std::uint8_t p) {
  channels[k].pitchFactor = kPitchFactorNumerator / kCSpeedTable[(16 * p + 128) & 0xFF];
}

constexpr EffectEntry kPitch[] = {
    {kEffectArpeggio, &ArpeggioRow, nullptr},
    {kEffectPortaUp, nullptr, &PortaUpTick, Memory::kRemembered},
    {kEffectPortaDown, nullptr, &PortaDownTick, Memory::kRemembered},
    {kEffectTonePorta, &TonePortaRow, &TonePortaTick},
    {kEffectVibrato, &VibratoSetUp, &VibratoTick},
    {kEffectTonePortaVolumeSlide, &TonePortaVolumeSlideRow, &TonePortaVolumeSlideTick,
     Memory::kRemembered},
    {kEffectVibratoVolumeSlide, &VibratoVolumeSlideRow, &VibratoVolumeSlideTick,
     Memory::kRemembered},
    {kEffectFinePortaUp, &FinePortaUpRow, nullptr, Memory::kRemembered},
    {kEffectFinePortaDown, &FinePortaDownRow, nullptr, Memory::kRemembered},
    {kEffectGlissando, &GlissandoRow, nullptr},
    {kEffectVibratoWaveform, &VibratoWaveformRow, nullptr},
    {kEffectSetFinetune, &SetFinetuneRow, nullptr},
    {kEffectExtraFinePortaUp, &ExtraFinePortaUpRow, nullptr, Memory::kRemembered},
    {kEffectExtraFinePortaDown, &ExtraFinePortaDownRow, nullptr, Memory::kRemembered},
    {kEffectFineVibrato, &VibratoSetUp, &FineVibratoTick},
};

}  // namespace

std::span<const EffectEntry> PitchEffects() {
  return kPitch;
}

}  // namespace player
