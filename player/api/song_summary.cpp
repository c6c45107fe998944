/*
 * Copies the loaded song, its instruments, single pattern rows and the play position into plain
 * structures that a caller can keep. Song-wide values come straight from the song model, while
 * instrument and sample details are read from far memory through the instrument store. Each query
 * checks that the store it needs exists before following pointers into it, and otherwise returns
 * defaults or false.
 */
#include "player/api/song_summary.h"

#include <cstring>

#include "player/api/playback.h"
#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/loaders/sample_upload.h"

namespace player {

namespace {

// A name that fills its whole field has no terminating zero, so the length is bounded by max as
// well.
std::string Text(const char* bytes, std::size_t max) {
  std::size_t n = 0;
  while (n < max && bytes[n] != 0) ++n;
  return std::string(bytes, n);
}

}  // namespace

SongSummary SummarizeSong() {
  SongSummary s;
  s.formatKind = song.formatKind;
  s.title = Text(song.songName.data(), song.songName.size());
  s.channelCount = song.channelCount;
  s.usedChannels = song.usedChannels;
  s.orderCount = song.orderCount;
  s.patternCount = song.patternCount;
  s.instrumentCount = song.instrumentCount;
  s.droppedSamples = droppedSamples;
  // Without an instrument store the header counts above are still returned, with sampleCount and
  // sampleBytes left at 0.
  if (song.instrumentStore == 0) return s;
  for (int i = 0; i < song.instrumentCount && i < kMaxInstruments; ++i) {
    const int count = InstrumentSampleCount(i);
    for (int n = 0; n < count && n < kMaxSamplesPerInstrument; ++n) {
      const SampleRecord r = ReadSampleRecord(SampleRecordAt(i, n));
      ++s.sampleCount;
      // An XM sample that found no room keeps its record but has nothing on the card.
      if (r.cardAddress < 0x100000) s.sampleBytes += r.end;
    }
  }
  return s;
}

InstrumentSummary SummarizeInstrument(int instrument) {
  InstrumentSummary s;
  // An instrument number out of range gives an empty summary, not an error.
  if (song.instrumentStore == 0 || instrument < 0 || instrument >= song.instrumentCount) return s;
  char name[28];
  for (std::uint16_t i = 0; i < 28; ++i) {
    name[i] = static_cast<char>(pc::Peek8(pc::Offset(song.instruments[instrument], i)));
  }
  s.name = Text(name, 28);
  s.sampleCount = InstrumentSampleCount(instrument);
  if (s.sampleCount > 0) s.sample = ReadSampleRecord(SampleRecordAt(instrument, 0));
  for (int n = 0; n < s.sampleCount && n < kMaxSamplesPerInstrument; ++n) {
    s.samples.push_back(ReadSampleRecord(SampleRecordAt(instrument, n)));
  }
  s.multiSample = InstrumentMultiSample(instrument) == 1;
  // The extension is read only for a multi-sample instrument that has samples; otherwise the
  // keymap, envelopes, vibrato and fadeout keep their zero defaults.
  if (!s.multiSample || s.sampleCount == 0) return s;
  namespace x = instrument_extension;
  const FarPtr e = InstrumentExtensionAt(instrument);
  auto byte = [e](int off) { return pc::Peek8(pc::Offset(e, static_cast<std::uint16_t>(off))); };
  auto word = [e](int off) { return pc::Peek16(pc::Offset(e, static_cast<std::uint16_t>(off))); };
  for (int k = 0; k < 96; ++k) {
    // Two notes share a byte, the even one in the low half: note 5 is the high half of byte 2.
    const std::uint8_t b = byte(x::kKeymap + k / 2);
    s.keymap[k] = (k & 1) ? (b >> 4) : (b & 0x0F);
  }
  // Takes offsets into the extension, so one reader serves both envelopes. The x values are words
  // and the y values bytes, hence the different strides, and at most 12 points are read whatever
  // count is stored.
  auto envelope = [&](int flags, int points, int xs, int ys, int sustain, int loopStart,
                      int loopEnd) {
    EnvelopeSummary v;
    v.flags = byte(flags);
    for (int k = 0; k < byte(points) && k < 12; ++k) {
      v.points.emplace_back(word(xs + 2 * k), byte(ys + k));
    }
    v.sustain = byte(sustain);
    v.loopStart = byte(loopStart);
    v.loopEnd = byte(loopEnd);
    return v;
  };
  s.volume = envelope(x::kVolEnvFlags, x::kVolEnvPoints, x::kVolEnvX, x::kVolEnvY,
                      x::kVolEnvSustain, x::kVolEnvLoopStart, x::kVolEnvLoopEnd);
  s.panning = envelope(x::kPanEnvFlags, x::kPanEnvPoints, x::kPanEnvX, x::kPanEnvY,
                       x::kPanEnvSustain, x::kPanEnvLoopStart, x::kPanEnvLoopEnd);
  s.autoVibType = byte(x::kAutoVibType);
  s.autoVibSweep = byte(x::kAutoVibSweep);
  s.autoVibDepth = byte(x::kAutoVibDepth);
  s.autoVibRate = byte(x::kAutoVibRate);
  s.fadeout = word(x::kFadeout);
  return s;
}

bool ReadRow(int pattern, int row, std::array<PatternCell, kMaxChannels>& cells) {
  if (pattern < 0 || pattern >= kMaxPatterns || song.patternStore == 0) return false;
  // patternRows is compared as the last row's number, so a value of 63 admits rows 0 to 63.
  if (row < 0 || row > song.patternRows[pattern]) return false;
  const int n = song.usedChannels < kMaxChannels ? song.usedChannels : kMaxChannels;
  // Clearing first leaves the cells past the used channels empty, and also gives the result for a
  // pattern without stored rows.
  cells.fill(kEmptyCell);
  FarPtr at = song.patterns[pattern];
  if (at.segment == 0) return true;
  // Packed rows have no index, so reaching a row means stepping over all those before it from the
  // pattern's start.
  for (int r = 0; r < row; ++r) at = SkipPackedRow(at);
  UnpackRow(at, n, cells.data());
  return true;
}

PlayPosition CurrentPosition() {
  PlayPosition p;
  p.order = playback.currentOrder;
  // The mask keeps the index within 0..255, while p.order reports the engine's value unmasked.
  p.pattern = song.orders[playback.currentOrder & 0xFF];
  p.row = playback.beatRow;
  p.interrupts = playback.interruptCount;
  p.interruptRate = playback.interruptRate;
  return p;
}

// Uses the same condition as StartPlayback, and the two must change together. With the card timer
// requested, IRQ 5 gives 1250 and IRQ 0 gives 1000.
std::uint16_t InterruptRateFor(std::uint8_t useCardTimer) {
  const std::uint16_t irq = ultrasndConfig.irq;
  return (useCardTimer != 0 && irq != 0 && irq <= 15) ? kCardTimerRate : kPcTimerRate;
}

}  // namespace player
