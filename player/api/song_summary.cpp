#include "player/api/song_summary.h"

#include <cstring>

#include "player/api/playback.h"
#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/loaders/sample_upload.h"

namespace player {

namespace {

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
  if (song.instrumentStore == 0) return s;
  for (int i = 0; i < song.instrumentCount && i < kMaxInstruments; ++i) {
    const int count = InstrumentSampleCount(i);
    for (int n = 0; n < count && n < kMaxSamplesPerInstrument; ++n) {
      const SampleRecord r = ReadSampleRecord(SampleRecordAt(i, n));
      ++s.sampleCount;
      s.sampleBytes += r.end;
    }
  }
  return s;
}

InstrumentSummary SummarizeInstrument(int instrument) {
  InstrumentSummary s;
  if (song.instrumentStore == 0 || instrument < 0 || instrument >= song.instrumentCount) return s;
  char name[28];
  for (std::uint16_t i = 0; i < 28; ++i) {
    name[i] = static_cast<char>(pc::Peek8(pc::Offset(song.instruments[instrument], i)));
  }
  s.name = Text(name, 28);
  s.sampleCount = InstrumentSampleCount(instrument);
  if (s.sampleCount > 0) s.sample = ReadSampleRecord(SampleRecordAt(instrument, 0));
  return s;
}

bool ReadRow(int pattern, int row, std::array<PatternCell, kMaxChannels>& cells) {
  if (pattern < 0 || pattern >= kMaxPatterns || song.patternStore == 0) return false;
  if (row < 0 || row > song.patternRows[pattern]) return false;
  const int n = song.usedChannels < kMaxChannels ? song.usedChannels : kMaxChannels;
  cells.fill(kEmptyCell);
  FarPtr at = song.patterns[pattern];
  if (at.segment == 0) return true;
  for (int r = 0; r < row; ++r) at = SkipPackedRow(at);
  UnpackRow(at, n, cells.data());
  return true;
}

PlayPosition CurrentPosition() {
  PlayPosition p;
  p.order = playback.currentOrder;
  p.pattern = song.orders[playback.currentOrder & 0xFF];
  p.row = playback.beatRow;
  p.interrupts = playback.interruptCount;
  p.interruptRate = playback.interruptRate;
  return p;
}

std::uint16_t InterruptRateFor(std::uint8_t useCardTimer) {
  const std::uint16_t irq = ultrasndConfig.irq;
  return (useCardTimer != 0 && irq != 0 && irq <= 15) ? kCardTimerRate : kPcTimerRate;
}

}  // namespace player
