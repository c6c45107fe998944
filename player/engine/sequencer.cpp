/*
 * Turns timer interrupts into song time and song time into card writes. EngineInterrupt adds a
 * step to a 32-bit phase, and each wrap runs one tick: RowTick when the countdown ends, otherwise
 * EffectTick. RowTick picks the row, DecodeRow unpacks it into rowBuffer, and ProcessChannelAtRow
 * loads instruments, triggers notes and starts effects. The result waits in the channel records
 * until RampDownPass on the fourth interrupt after the tick and VoiceUpdatePass on the fifth,
 * which must run in that order. A tick therefore needs at least six interrupts for its changes to
 * reach the card.
 */
#include "player/engine/sequencer.h"

#include <algorithm>

#include "player/api/card.h"
#include "player/engine/channel_state.h"
#include "player/engine/channel_update.h"
#include "player/engine/effects.h"
#include "player/engine/note_trigger.h"
#include "player/engine/tables.h"
#include "player/engine/volume_column.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

bool cardMuted = false;
// One bit per channel, bit k for channel k.
std::uint32_t mutedChannels = 0;
// Counts calls of RowTick, so the repeats of a delayed row count too.
std::uint32_t rowTickCount = 0;

int UsedChannels() {
  return std::min<int>(song.usedChannels, kChannelCount);
}

// What the voice update pass leaves of each channel's pending action once it has run (or, muted,
// instead of it).
void ForgetVoiceActions() {
  // Goes through the whole array, not just the channels the song uses.
  for (ChannelState& c : channels) {
    c.voiceAction = 0;
    c.sampleOffset = 0;
  }
}

// The pattern at the current order.
std::uint8_t CurrentPattern() {
  return song.orders[playback.currentOrder & 0xFF];
}

// The caller puts the wanted order in nextOrder first. The break row is used up here: after a
// break to row 16 this pattern starts at 16 and the following one at 0 again.
void ChangePattern() {
  PlaybackState& p = playback;
  p.currentOrder = p.nextOrder;
  p.nextOrder = static_cast<std::uint16_t>(p.nextOrder + 1);
  p.decodeRow = p.breakRow;
  p.prevBreakRow = p.breakRow;
  p.breakRow = 0;
}

// The next order after the last: the restart position, or 0 when the file gave one that lies
// outside the song (its order entries are not defined).
std::uint16_t RestartOrder() {
  return song.restartPosition < song.orderCount ? song.restartPosition : 0;
}

// Whether sample n of instrument i exists and found card memory at load (an XM sample for which
// no bank had room keeps its record but has no data on the card: it plays as silence).
bool SampleExists(int i, int n) {
  // Tested first, so that no record is read for a sample number the instrument does not have.
  if (n >= InstrumentSampleCount(i)) return false;
  return pc::Peek32(pc::Offset(SampleRecordAt(i, n), sample_record::kCardAddress)) < 0x100000;
}

// With multiSample at 0, EnvelopeStep stops after the key-off fade, so the envelopes of the
// previous instrument no longer run on the channel.
void LoadSilent(ChannelState& c) {
  c.volume = c.baseVolume = 0;
  c.multiSample = 0;
  c.loopMode = 0;
  c.voiceStart = c.voiceEnd = c.voiceLoopStart = 0;
  c.pitchFactor = 0x1000;
}

// Fills the channel from its instrument number and current note. While a tone portamento keeps its
// sample, the level goes back to sampleVolume and the function returns before the voice addresses,
// loop and pitch factor change, so the sounding voice goes on.
void LoadInstrument(ChannelState& c) {
  const bool keepsSample = song.tonePortaKeepsSample == 1 && c.portaActive == 1;
  if (c.instrument >= song.instrumentCount || c.instrument >= kMaxInstruments) {
    c.instrument = c.prevInstrument;
    if (keepsSample) {
      c.volume = c.baseVolume = c.sampleVolume;
      return;
    }
    LoadSilent(c);
    return;
  }
  const int i = c.instrument;
  c.multiSample = InstrumentMultiSample(i);
  if (c.multiSample == 1) {
    // Note indexes past the keymap's 96 (a slide can move the note to octave 8 or 9) use the
    // keymap's last entry.
    const int index = std::min(c.noteOctave * 12 + c.noteSemitone, 95);
    // The keymap packs two notes into a byte, the even index in the low nibble. Octave 4, semitone
    // 9 is index 57: byte 28, high nibble.
    const std::uint8_t byte = pc::Peek8(
        pc::Offset(InstrumentExtensionAt(i),
                   static_cast<std::uint16_t>(instrument_extension::kKeymap + index / 2)));
    c.sample = (index & 1) ? (byte >> 4) : (byte & 0x0F);
  } else {
    c.sample = 0;
  }
  if (keepsSample) {
    c.volume = c.baseVolume = c.sampleVolume;
    return;
  }
  if (!SampleExists(i, c.sample)) {
    c.volume = c.baseVolume = 0;
    c.loopMode = 0;
    c.voiceStart = c.voiceEnd = c.voiceLoopStart = 0;
    c.pitchFactor = 0x1000;
    return;
  }
  if (c.multiSample == 1) {
    namespace x = instrument_extension;
    const FarPtr e = InstrumentExtensionAt(i);
    auto byte = [e](std::uint16_t off) { return pc::Peek8(pc::Offset(e, off)); };
    auto word = [e](std::uint16_t off) { return pc::Peek16(pc::Offset(e, off)); };
    static constexpr std::uint8_t kAutoVibWaves[4] = {kWaveSine, kWaveSquare, kWaveRampUp,
                                                      kWaveRampDown};
    // The mask keeps the index inside the four entries; a type of 5 gives the square wave.
    c.autoVibWave = kAutoVibWaves[byte(x::kAutoVibType) & 3];
    c.autoVibSweep = byte(x::kAutoVibSweep);
    c.autoVibDepth = byte(x::kAutoVibDepth);
    c.autoVibRate = byte(x::kAutoVibRate);
    c.fadeoutSpeed = word(x::kFadeout);
    c.volEnvFlags = byte(x::kVolEnvFlags);
    c.volEnvPoints = byte(x::kVolEnvPoints);
    c.panEnvFlags = byte(x::kPanEnvFlags);
    c.panEnvPoints = byte(x::kPanEnvPoints);
    for (int k = 0; k < kEnvelopePoints; ++k) {
      c.volEnvX[k] = word(static_cast<std::uint16_t>(x::kVolEnvX + 2 * k));
      c.volEnvY[k] = byte(static_cast<std::uint16_t>(x::kVolEnvY + k));
      c.panEnvX[k] = word(static_cast<std::uint16_t>(x::kPanEnvX + 2 * k));
      c.panEnvY[k] = byte(static_cast<std::uint16_t>(x::kPanEnvY + k));
    }
    c.volEnvSustain = byte(x::kVolEnvSustain);
    c.volEnvLoopStart = byte(x::kVolEnvLoopStart);
    c.volEnvLoopEnd = byte(x::kVolEnvLoopEnd);
    c.panEnvSustain = byte(x::kPanEnvSustain);
    c.panEnvLoopStart = byte(x::kPanEnvLoopStart);
    c.panEnvLoopEnd = byte(x::kPanEnvLoopEnd);
    // EnvelopeStep replaces these values only for an envelope that is switched on; with one off
    // they stay at the first point.
    c.volEnvValue = c.volEnvY[0];
    c.panEnvValue = c.panEnvY[0];
  }
  const SampleRecord s = ReadSampleRecord(SampleRecordAt(i, c.sample));
  // A note without an instrument number keeps the channel's present level.
  if (c.rowInstrument != kNoInstrument) c.volume = c.baseVolume = c.sampleVolume = s.volume;
  c.voiceStart = s.cardAddress;
  // Relative to the start of the sample, while voiceEnd below is a card address.
  c.endOffset = s.end;
  c.voiceEnd = s.cardAddress + s.end;
  c.voiceLoopStart = s.cardAddress + s.loopStart;
  c.pitchFactor = s.pitchFactor;
  c.loopMode = s.loopMode;
  // The low nibble is a semitone to add and the high nibble a signed octave. 0xF5 gives semitone 5
  // and octave -1, seven semitones down in all; SoundingNote does the carry.
  c.relSemitone = s.relativeNote & 0x0F;
  c.relOctave = static_cast<std::int8_t>(static_cast<std::int8_t>(s.relativeNote) >> 4);
  c.is16Bit = s.sampleKind == kSample16Bit ? 1 : 0;
  c.samplePan = s.pan;
  if (c.multiSample == 1) c.pan = s.pan;
  // Converted last, because the offsets above are added to the unconverted card address.
  if (c.is16Bit == 1) {
    c.voiceStart = CardAddress16(c.voiceStart);
    c.voiceEnd = CardAddress16(c.voiceEnd);
    c.voiceLoopStart = CardAddress16(c.voiceLoopStart);
  }
}

// While a row delay repeats a row, the cell is not taken again: no note triggers here and no
// instrument loads, but both effect columns' row handlers and UpdateChannel run once more.
void ProcessChannelAtRow(int k) {
  ChannelState& c = channels[k];
  c.prevVolume = c.volume;
  if (playback.rowDelayActive == 0) {
    const PatternCell& cell = rowBuffer[k];
    // Saved before the new effect replaces it; TremorRow compares the two rows to tell a tremor
    // that goes on from a new one.
    c.prevEffect = c.effect;
    // Takes the parameter of the row before, so a row with parameter 0 still finds the last
    // nonzero one in the memory.
    if (c.param != 0) c.paramMemory = c.param;
    c.rowNote = cell.note;
    c.rowInstrument = cell.instrument;
    c.effect = cell.effect;
    c.param = cell.param;
    c.volumeColumn = cell.volume;

    c.vibPrevRow = c.vibMode;
    c.vibMode = 0;
    c.arpPrevRow = c.arpActive;
    c.arpActive = 0;
    c.arpStep = 0;
    c.triggerRequest = 0;
    c.triggered = 0;
    if (c.effect != kEffectRetrigger) c.retrigCount = 0;

    if (c.effect == kEffectVibrato || c.effect == kEffectVibratoVolumeSlide ||
        c.effect == kEffectFineVibrato) {
      // 1 stands for a vibrato from the effect column and 2 for one from the volume column; the
      // effect column wins when both have one.
      c.vibMode = 1;
    } else if (c.volumeColumn >= 0xA0 && c.volumeColumn <= 0xAF) {
      c.vibMode = 2;
    }
    c.portaActive = (c.effect == kEffectTonePorta || c.effect == kEffectTonePortaVolumeSlide ||
                     (c.volumeColumn >= 0xE0 && c.volumeColumn <= 0xEF))
                        ? 1
                        : 0;

    // A tone portamento or note delay leaves the channel's note as it was. For the delay,
    // TriggerDelayedNote later takes the note from rowNote.
    if (c.portaActive == 0 && c.effect != kEffectNoteDelay) {
      if (c.rowNote < kKeyOff) {
        c.noteOctave = c.rowNote >> 4;
        c.noteSemitone = c.rowNote & 0x0F;
        c.triggerRequest = 1;
      } else if (c.rowNote == kKeyOff) {
        c.keyOff = 1;
        // 0xFF marks a finished sweep. It is left alone, so the vibrato keeps its full depth after
        // the key off.
        if (c.autoVibSweepPos != 0xFF) c.autoVibSweepPos = 0;
      }
    }

    if (c.rowInstrument == kNoInstrument) {
      // The new note can select another sample through the keymap, so the instrument is loaded
      // again even without a number in the cell.
      if (c.triggerRequest == 1) LoadInstrument(c);
    } else {
      c.prevInstrument = c.instrument;
      c.instrument = c.rowInstrument;
      // An instrument number restarts the fade-out at full level, the sweep and both envelopes,
      // even on a row without a note.
      c.fadeoutVolume = 32768;
      c.autoVibSweepPos = 0;
      c.autoVibPos = 0;
      c.volEnvPos = c.volEnvIndex = 0;
      c.panEnvPos = c.panEnvIndex = 0;
      if (c.rowNote != kKeyOff) c.keyOff = 0;
      LoadInstrument(c);
    }

    // Must follow LoadInstrument, since the trigger uses the sample's relative note, pitch factor
    // and volume. The volume column comes after it, because the trigger sets the volume from
    // baseVolume.
    if (c.triggerRequest == 1) TriggerNote(k);
    if (c.volumeColumn <= 0x40 && c.effect != kEffectNoteDelay)
      c.volume = c.baseVolume = c.volumeColumn;
  }
  c.periodDelta = 0;
  VolumeColumnRow(k, c.volumeColumn);
  RowEffect(k, c.effect, c.param, EffectColumn::kEffect);
  UpdateChannel(k);
  // EffectTick raises this before it runs the effects, so a note cut with parameter 1 acts on the
  // first tick after the row.
  c.rowTick = 0;
}

// Whether the channel plays an instrument that has the sample it names.
bool HasPlayableSample(const ChannelState& c) {
  if (c.instrument >= song.instrumentCount || c.instrument >= kMaxInstruments) return false;
  return SampleExists(c.instrument, c.sample);
}

std::uint8_t UpperByte(std::uint16_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

void SetCardMuted(bool muted) {
  cardMuted = muted;
}
bool CardMuted() {
  return cardMuted;
}
// Takes effect at the next RowTick. A pending jump, loop or break row is not cleared and still
// counts there.
void StartAtOrder(std::uint16_t order) {
  playback.currentOrder = order;
  playback.nextOrder = static_cast<std::uint16_t>(order + 1);
  playback.row = playback.decodeRow = 0;
}

// Only a request: RowTick carries it out on the first row tick that neither takes a loop nor
// repeats a delayed row.
void JumpToOrder(std::uint16_t order) {
  playback.jumpPending = 1;
  playback.jumpOrder = order;
  playback.breakRow = 0;
}

void SetChannelMuted(int channel, bool muted) {
  // The test comes before the shift, whose count must stay below the width of the mask.
  if (channel < 0 || channel >= kChannelCount) return;
  const std::uint32_t bit = 1u << channel;
  mutedChannels = muted ? (mutedChannels | bit) : (mutedChannels & ~bit);
}
bool ChannelMuted(int channel) {
  return channel >= 0 && channel < kChannelCount && (mutedChannels >> channel & 1) != 0;
}
std::uint32_t RowTickCount() {
  return rowTickCount;
}

// The step is ticks per second divided by interrupts per second, as a fraction of 2^32, made in
// two 16-bit halves to stay within 32-bit arithmetic. Tempo 125 gives 50 ticks; at 1000 interrupts
// the halves are 3276 and 52428, and the phase wraps about every 20 interrupts. The product for
// the low half fits while the rate is at most 65536.
std::uint32_t ComputeTickStep(std::uint8_t tempo) {
  const std::uint32_t perSecond = song.s3mTempoMode == 1 ? (2u * tempo) / 5 : (64u * tempo) / 159;
  const std::uint32_t rate = playback.interruptRate != 0 ? playback.interruptRate : 1;
  const std::uint32_t high = (perSecond * 65536) / rate;
  const std::uint32_t low = (((perSecond * 65536) % rate) * 65536) / rate;
  return (high << 16) | (low & 0xFFFF);
}

void EngineInterrupt() {
  PlaybackState& p = playback;
  // Each counter is read and stored once, the sub-tick count after the tick is known: done
  // field by field in place, the compiler paired neighbouring counters into wider loads over
  // the previous call's narrower stores, which stall instead of taking the stored values.
  const std::uint32_t before = p.tickPhase;
  const std::uint32_t phase = before + p.tickStep;
  // The unsigned sum is smaller than the old phase exactly when it wrapped; the remainder stays in
  // the phase, so the tempo does not drift.
  const bool tick = phase < before;
  const std::uint32_t subTick = tick ? 0 : p.subTick + 1;
  p.tickPhase = phase;
  p.subTick = subTick;
  ++p.interruptCount;
  if (tick) {
    RunTick();
  } else if (subTick == 4) {
    if (!cardMuted) RampDownPass();
  } else if (subTick == 5) {
    if (!cardMuted) {
      VoiceUpdatePass();
    } else {
      ForgetVoiceActions();
    }
  }
}

// Does the work of up to `most` muted interrupts in one step and returns how many it covered. At 0
// the caller has to go on with EngineInterrupt, because the card is not muted or the next
// interrupt ticks.
std::uint32_t RunQuietInterrupts(std::uint32_t most) {
  if (!cardMuted) return 0;
  PlaybackState& p = playback;
  // The interrupts before the phase wraps (the one that wraps ticks), and no more than the
  // sub-tick count can take.
  std::uint64_t quiet = p.tickStep == 0 ? most : (0xFFFFFFFFull - p.tickPhase) / p.tickStep;
  quiet = std::min<std::uint64_t>({quiet, most, 0xFFFFFFFFull - p.subTick});
  const auto n = static_cast<std::uint32_t>(quiet);
  if (n == 0) return 0;
  // Muted, the fourth sub-tick writes nothing and the fifth forgets the voice actions.
  if (p.subTick < 5 && p.subTick + n >= 5) ForgetVoiceActions();
  // The limit above keeps this from wrapping. From phase 0xF0000000 with step 0x08000000 one
  // interrupt is quiet and leaves 0xF8000000; the next one wraps.
  p.tickPhase += n * p.tickStep;
  p.subTick += n;
  p.interruptCount += n;
  return n;
}

void RunTick() {
  PlaybackState& p = playback;
  // At speed 6 a row tick is followed by five effect ticks. Speed 0 holds the song on its row
  // while the effects go on.
  if (p.speed != 0) {
    --p.tickCountdown;
    if (p.tickCountdown == 0) {
      RowTick();
    } else {
      EffectTick();
    }
  } else {
    EffectTick();
  }
}

void EffectTick() {
  const int n = UsedChannels();
  for (int k = 0; k < n; ++k) {
    ChannelState& c = channels[k];
    ++c.rowTick;
    c.prevVolume = c.volume;
    c.arpStep = static_cast<std::uint16_t>((c.arpStep + 1) % 3);
    // The period offset belongs to one tick, so it is cleared before the two columns run and
    // UpdateChannel uses the result.
    c.periodDelta = 0;
    VolumeColumnTick(k, c.volumeColumn);
    TickEffect(k, c.effect, c.param);
    UpdateChannel(k);
  }
}

// Chooses the row in order of precedence: a row delay, then a loop, then a jump, then the end of
// the pattern. A jump passed over because of a loop or a repeat stays pending.
void RowTick() {
  ++rowTickCount;
  PlaybackState& p = playback;
  p.tickCountdown = p.speed;
  p.decodeRow = p.row;
  bool changeCheck = true;
  bool decided = false;
  if (p.rowDelayActive == 1) {
    // A count of 3 gives two repeats, at 2 and 1; at 0 the song moves on to the row after the
    // delayed one.
    --p.rowDelayCount;
    if (p.rowDelayCount > 0) {
      p.decodeRow = p.rowDelayRow;
      changeCheck = false;
      decided = true;
    } else {
      p.rowDelayActive = 0;
      ++p.rowDelayRow;
      p.decodeRow = p.rowDelayRow;
      decided = true;  // straight to the pattern change: no loops
    }
  }
  if (!decided) {
    bool looped = false;
    const int n = UsedChannels();
    for (int k = 0; k < n; ++k) {
      if (channels[k].loopPending == 1) {
        // When several channels loop on the same row the highest channel decides, and the global
        // loop below overrides them all. Every request is cleared, used or not.
        p.decodeRow = channels[k].loopRow;
        channels[k].loopPending = 0;
        looped = true;
      }
    }
    if (p.globalLoopPending == 1) {
      p.decodeRow = p.globalLoopRow;
      p.globalLoopPending = 0;
      looped = true;
    }
    if (looped) changeCheck = false;
  }
  if (changeCheck) {
    if (p.jumpPending == 1) {
      p.jumpPending = 0;
      p.nextOrder = p.jumpOrder;
      ChangePattern();
    } else if (p.row > song.patternRows[CurrentPattern()]) {
      // ChangePattern leaves nextOrder one past the current order, so after the last of 10 orders
      // it is 10 here.
      if (p.nextOrder >= song.orderCount) p.nextOrder = RestartOrder();
      ChangePattern();
    }
  }
  if (p.breakHold > 0) --p.breakHold;
  DecodeRow();
  // Copied after DecodeRow, which may have put decodeRow back to 0. The row is raised only once
  // all channels are done, so effects see the row being played.
  p.row = p.beatRow = p.decodeRow;
  const int n = UsedChannels();
  for (int k = 0; k < n; ++k) ProcessChannelAtRow(k);
  ++p.row;
}

void DecodeRow() {
  PlaybackState& p = playback;
  const std::uint8_t pattern = CurrentPattern();
  // A row past the pattern's end (a break to a row the target pattern lacks) plays its row 0,
  // so the decoder never reads past the pattern's data.
  if (p.decodeRow > song.patternRows[pattern]) p.decodeRow = 0;
  const int n = UsedChannels();
  const FarPtr start = song.patterns[pattern];
  if (start.segment == 0) {
    // Without this the row decoded before would play again.
    for (int c = 0; c < n; ++c) rowBuffer[c] = kEmptyCell;
    return;
  }
  FarPtr at = start;
  int r = 0;
  // Packed rows are reached by skipping those before them, so the cursor remembers where the next
  // row starts. After row 10 it stands at 11 and row 11 needs no skip; a loop back to row 4 starts
  // at the top and skips four.
  if (p.cursorPattern == start && p.cursorRow <= p.decodeRow) {
    at = p.cursorAt;
    r = p.cursorRow;
  }
  for (; r < p.decodeRow; ++r) at = SkipPackedRow(at);
  p.cursorAt = UnpackRow(at, n, rowBuffer.data());
  p.cursorRow = static_cast<std::uint16_t>(p.decodeRow + 1);
  p.cursorPattern = start;
}

// Brings voices that are about to restart or change position down to the lowest level first, since
// a jump in the waveform at full level would click.
void RampDownPass() {
  const int n = UsedChannels();
  for (int k = 0; k < n; ++k) {
    ChannelState& c = channels[k];
    if (c.voiceAction < 1 && c.sampleOffset == 0) continue;
    if (ChannelMuted(k)) continue;  // silent already
    CardSelectVoice(static_cast<std::uint8_t>(k));
    CardWrite8(kRampControl, 0x03);
    // The ramp start takes the lower level and the end the higher one, also when falling; the
    // control value 0x40 selects the way down.
    CardWrite8(kRampStart, UpperByte(volumeTable[0]));
    CardWrite8(kRampEnd, UpperByte(volumeTable[c.prevOutVolume]));
    CardWrite8(kRampControl, 0x40);
    // VoiceUpdatePass then ramps up from the level the voice was left at.
    c.prevOutVolume = 0;
  }
}

// The first loop sets up each voice's position, volume and frequency; the second starts the
// restarted ones, so that notes of the same row begin close together.
void VoiceUpdatePass() {
  const int n = UsedChannels();
  for (int k = 0; k < n; ++k) {
    ChannelState& c = channels[k];
    CardSelectVoice(static_cast<std::uint8_t>(k));
    if (c.voiceAction >= 1) {
      CardWrite8(kVoiceControl, 0x03);
      CardDelay(6);
      CardWriteAddress(kCurrentHigh, kCurrentLow, c.voiceStart + c.sampleOffset);
      CardDelay(6);
      CardWriteAddress(kLoopEndHigh, kLoopEndLow, c.voiceEnd);
      CardWriteAddress(kLoopStartHigh, kLoopStartLow, c.voiceLoopStart);
      CardWrite8(kVoiceControl, 0x03);
    } else if (c.sampleOffset != 0) {
      // An offset without a voice action moves the position of the voice and leaves its control
      // register alone.
      CardWriteAddress(kCurrentHigh, kCurrentLow, c.voiceStart + c.sampleOffset);
      CardDelay(6);
    }

    const std::uint16_t target =
        HasPlayableSample(c) ? std::min<std::uint16_t>(c.outVolume, 256) : 0;
    const std::uint16_t t = volumeTable[target];
    const std::uint16_t from = volumeTable[std::min<std::uint16_t>(c.prevOutVolume, 256)];
    CardWrite8(kRampControl, 0x03);
    if (ChannelMuted(k)) {
      // Below the song's quietest level: the card's own silence.
      CardWrite16(kCurrentVolume, 0);
    } else if (UpperByte(t) == UpperByte(from)) {
      // Ramp limits hold just the upper byte, so levels such as 0xA210 and 0xA234 leave no
      // distance to ramp; the full value is written directly.
      CardWrite16(kCurrentVolume, t);
    } else if (from < t) {
      CardWrite8(kRampStart, UpperByte(from));
      CardWrite8(kRampEnd, UpperByte(t));
      CardWrite8(kRampControl, 0x00);
    } else {
      CardWrite8(kRampStart, UpperByte(t));
      CardWrite8(kRampEnd, UpperByte(from));
      CardWrite8(kRampControl, 0x40);
    }

    // After a vibrato row (from either column) or an arpeggio row the base frequency is
    // written again even when it did not change, since the card still holds a modulated one.
    bool write = true;
    std::uint16_t value = c.frequency;
    if (c.vibMode != 0) {
      value = c.vibFrequency;
    } else if (c.arpActive == 1) {
      value = c.arpFrequency[c.arpStep % 3];
    } else {
      write = c.vibPrevRow != 0 || c.arpPrevRow == 1 || c.frequency != c.lastBaseFrequency;
    }
    if (write) {
      CardWrite16(kFrequencyControl, value);
      c.writtenFrequency = value;
    }
    // Stored even when a modulated value was written, which is why the comparison above also needs
    // the flags of the previous row.
    c.lastBaseFrequency = c.frequency;
  }
  for (int k = 0; k < n; ++k) {
    ChannelState& c = channels[k];
    if (c.voiceAction == kVoiceRestart) {
      CardSelectVoice(static_cast<std::uint8_t>(k));
      // Loop mode 2 with a 16-bit sample gives 0x18 | 0x04 = 0x1C.
      std::uint8_t mode = c.loopMode == 1 ? 0x08 : (c.loopMode >= 2 ? 0x18 : 0x00);
      if (c.is16Bit) mode |= 0x04;
      CardWrite8(kVoiceControl, mode);
      CardDelay(6);
    }
  }
  // Clears the requests after both passes have used them, so a restart or offset is carried out
  // once.
  ForgetVoiceActions();
}

}  // namespace player
