/*
 * Turns a channel's state into the pan, volume index and frequency of one tick. The envelopes step
 * first, then panning and volume follow, and a pitch stage runs only when there is a pitch change
 * or vibrato to apply. Pan changes go straight to the card, while volume and frequency stay in the
 * channel record. The pitch stages read the period deltas but do not clear them.
 */
#include "player/engine/channel_update.h"

#include <algorithm>
#include <cstdlib>

#include "player/api/card.h"
#include "player/engine/channel_state.h"
#include "player/engine/envelopes.h"
#include "player/engine/sequencer.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

// The highest linear pitch: octave 9, semitone 11, fine step 63.
constexpr std::int32_t kHighestLinearPitch = (9 * 12 + 11) * 64 + 63;

// The sum arrives signed and 64 bits wide, so a slide below zero clamps to periodMin instead of
// wrapping to a huge period.
std::uint32_t LimitPeriod(std::int64_t q) {
  if (q < static_cast<std::int64_t>(song.periodMin)) return song.periodMin;
  if (q > static_cast<std::int64_t>(song.periodMax)) return song.periodMax;
  return static_cast<std::uint32_t>(q);
}

void PanningStage(int k, ChannelState& c) {
  if (song.stereo != 1) return;
  c.prevOutPan = c.outPan;
  int p = c.pan;
  if (c.multiSample == 1 && (c.panEnvFlags & 0x01)) {
    // The envelope swings around 32 by at most the distance to the nearer edge: pan 64 with value
    // 48 gives 64 - 32 = 32.
    const int m = 128 - std::abs(c.pan - 128);
    p = c.pan + (((32 - c.panEnvValue) * m) >> 5);
    p = std::clamp(p, 0, 255);
  }
  c.outPan = static_cast<std::uint8_t>(p);
  if (c.outPan != c.prevOutPan && !CardMuted()) {
    CardSetPan(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(c.outPan >> 4));
  }
}

void VolumeStage(ChannelState& c) {
  c.prevOutVolume = c.outVolume;
  // Full scale is 64 for each factor: 64 * 4 * 64 * 64 >> 12 = 256, the table's last index.
  // Fadeout is full at 32768, the envelope at 64.
  std::uint64_t v = std::uint64_t{c.volume} * 4 * playback.masterVolume * playback.globalVolume;
  if ((c.volEnvFlags & 0x01) && c.keyOff != 0) v = (v * c.fadeoutVolume) >> 15;
  if (c.volEnvFlags & 0x01) v = (v * c.volEnvValue) >> 6;
  // Volumes above 64 (sample defaults are not limited) must not index past the table.
  c.outVolume = static_cast<std::uint16_t>(std::min<std::uint64_t>(v >> 12, 256));
}

void AmigaPitchStage(int k, ChannelState& c) {
  const std::uint32_t q = LimitPeriod(std::int64_t{c.period} + c.periodDelta + c.autoVibDelta);
  const std::uint16_t f = ChannelFrequency(q);
  if (c.vibMode != 0) {
    c.vibFrequency = f;
    return;
  }
  c.frequency = f;
  // Auto-vibrato is left out of the stored period, so its swing never accumulates from tick to
  // tick.
  c.period = LimitPeriod(std::int64_t{c.period} + c.periodDelta);
  NotesFromPeriod(k);
  if (c.portaActive == 1 && c.glissando != 0) {
    // Glissando snaps only the frequency to a semitone; the period keeps sliding smoothly
    // underneath.
    c.frequency = ChannelFrequency(NotePeriod(c.playSemitone, c.playOctave, 0, c.pitchFactor));
  }
}

void LinearPitchStage(int k, ChannelState& c) {
  // Pitch counts 1/64 semitones and rises as the period falls, hence the minus: octave 4, semitone
  // 9 is 3648, and a delta of -16 makes it 3664, fine step 16.
  std::int32_t l = (c.playOctave * 12 + c.playSemitone) * 64 + c.fineStep - c.periodDelta;
  l = std::clamp(l, 0, kHighestLinearPitch);
  if (c.vibMode == 0) {
    c.fineStep = static_cast<std::uint8_t>(l % 64);
    c.playSemitone = static_cast<std::uint8_t>((l / 64) % 12);
    c.playOctave = static_cast<std::uint8_t>((l / 64) / 12);
  }
  const std::int32_t l2 = std::clamp(l - c.autoVibDelta, 0, kHighestLinearPitch);
  std::uint8_t d = static_cast<std::uint8_t>(l2 % 64);
  const std::uint8_t s = static_cast<std::uint8_t>((l2 / 64) % 12);
  const std::uint8_t o = static_cast<std::uint8_t>((l2 / 64) / 12);
  if (c.portaActive != 0 && c.glissando != 0) d = 0;
  c.period = NotePeriod(s, o, d, c.pitchFactor);
  const std::uint16_t f = ChannelFrequency(c.period);
  if (c.vibMode == 0) {
    NotesFromPeriod(k);
    c.frequency = f;
  } else {
    c.vibFrequency = f;
  }
}

}  // namespace

std::uint16_t ChannelFrequency(std::uint32_t period) {
  return FrequencyValue(playback.frequencyConstant, period);
}

void NotesFromPeriod(int k) {
  ChannelState& c = channels[k];
  if (song.linearFrequencies != 1) {
    const std::uint32_t factor = c.pitchFactor != 0 ? c.pitchFactor : 1;
    // Each halving is one octave down from 9, until x fits the semitone table. Period 3580h with
    // factor 1000h gives 438272, and eight halvings leave 1712 in octave 1.
    std::uint64_t x = (std::uint64_t{c.period} * 131072) / factor;
    int o = 9;
    while (x > 1813) {
      --o;
      x >>= 1;
    }
    // A period far below the sample's pitch would give an octave under 0; the note range is
    // 0..9 (the octave is used as a shift count).
    c.playOctave = static_cast<std::uint8_t>(std::max(o, 0));
    c.playSemitone = kSemitoneTable[x];
  }
  // Takes the sample's transposition back out: semitone 2 less 5 becomes 9, one octave lower.
  int s = c.playSemitone - c.relSemitone;
  int o = c.playOctave;
  if (s < 0) {
    s += 12;
    o -= 1;
  }
  if (s >= 12) {
    s -= 12;
    o += 1;
  }
  c.noteSemitone = static_cast<std::uint8_t>(s);
  c.noteOctave = static_cast<std::uint8_t>(std::clamp(o - c.relOctave, 0, 9));
}

void UpdateChannel(int k) {
  EnvelopeStep(k);
  ChannelState& c = channels[k];
  PanningStage(k, c);
  VolumeStage(c);
  // With nothing to apply, the last frequency stands.
  if (c.vibMode == 0 && c.periodDelta == 0 && c.autoVibDelta == 0) return;
  if (song.linearFrequencies == 1) {
    LinearPitchStage(k, c);
  } else {
    AmigaPitchStage(k, c);
  }
}

}  // namespace player
