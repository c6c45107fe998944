// Read-only views of the loaded song and the playing position, for tools that show what the
// player does (the module player command's information, dump and progress line). The magazine
// itself learns nothing but the load result and PlayerBeat.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/engine/song_length.h"
#include "player/loaders/song_model.h"

namespace player {

struct SongSummary {
  std::uint8_t formatKind = 0;
  std::string title;
  int channelCount = 0;
  int usedChannels = 0;
  int orderCount = 0;
  int patternCount = 0;
  int instrumentCount = 0;
  int sampleCount = 0;
  std::uint64_t sampleBytes = 0;  // bytes of sample data in card memory
  int droppedSamples = 0;         // samples left out because card memory was full
};
SongSummary SummarizeSong();

struct EnvelopeSummary {
  std::uint8_t flags = 0;                   // bit 0 on, bit 1 sustain, bit 2 loop
  std::vector<std::pair<int, int>> points;  // (tick, value)
  int sustain = 0;
  int loopStart = 0;
  int loopEnd = 0;
};

// One instrument as the song model holds it: its first sample (sampleCount 0: no sample) and,
// for a multi-sample instrument with samples, all of them with its extension.
struct InstrumentSummary {
  std::string name;
  int sampleCount = 0;
  SampleRecord sample;
  bool multiSample = false;
  std::vector<SampleRecord> samples;
  std::array<std::uint8_t, 96> keymap{};  // sample number per note index 0..95
  EnvelopeSummary volume;
  EnvelopeSummary panning;
  int autoVibType = 0, autoVibSweep = 0, autoVibDepth = 0, autoVibRate = 0;
  int fadeout = 0;
};
InstrumentSummary SummarizeInstrument(int instrument);

// The cells of one row of a pattern, channels 0..usedChannels-1 (empty cells for a pattern
// without stored rows). False when the pattern or row does not exist.
bool ReadRow(int pattern, int row, std::array<PatternCell, kMaxChannels>& cells);

struct PlayPosition {
  int order = 0;
  int pattern = 0;
  int row = 0;
  std::uint32_t interrupts = 0;
  std::uint16_t interruptRate = 0;
};
PlayPosition CurrentPosition();

// The interrupt rate playback would run at with this card-timer choice and the configured IRQ.
std::uint16_t InterruptRateFor(std::uint8_t useCardTimer);

}  // namespace player
