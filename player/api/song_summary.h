// Read-only views of the loaded song and the playing position, for tools that show what the
// player does (the module player command's information, dump and progress line). The magazine
// itself learns nothing but the load result and PlayerBeat.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

// One instrument's first sample as the song model holds it (sampleCount 0: no sample).
struct InstrumentSummary {
  std::string name;
  int sampleCount = 0;
  SampleRecord sample;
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
