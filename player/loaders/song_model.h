// The one loaded song: song-wide settings, the order list, references to the packed patterns in
// the pattern store and to the instrument records in the instrument store. Both stores are DOS
// memory blocks in conventional memory; the record layouts inside them are fixed below.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"
#include "player/loaders/effect_numbers.h"

namespace player {

using pc::FarPtr;

inline constexpr int kMaxChannels = 32;
inline constexpr int kMaxPatterns = 256;
inline constexpr int kMaxOrders = 256;
inline constexpr int kMaxInstruments = 128;
inline constexpr int kMaxSamplesPerInstrument = 16;

inline constexpr std::uint8_t kFormatMod = 1;
inline constexpr std::uint8_t kFormatS3m = 2;
inline constexpr std::uint8_t kFormatXm = 3;

// Cell codes.
inline constexpr std::uint8_t kNoNote = 0xFF;
inline constexpr std::uint8_t kKeyOff = 0xFE;
inline constexpr std::uint8_t kNoInstrument = 0xFF;
inline constexpr std::uint8_t kNoEffect = kEffectNone;
inline constexpr std::uint8_t kNoVolume = 0xFF;

struct PatternCell {
  std::uint8_t note = kNoNote;
  std::uint8_t instrument = kNoInstrument;
  std::uint8_t effect = kNoEffect;
  std::uint8_t param = 0;
  std::uint8_t volume = kNoVolume;
  constexpr bool operator==(const PatternCell&) const = default;
};
inline constexpr PatternCell kEmptyCell{};

// Packed entry flags.
inline constexpr std::uint8_t kEntryChannelMask = 0x1F;
inline constexpr std::uint8_t kEntryNote = 0x20;
inline constexpr std::uint8_t kEntryEffect = 0x40;
inline constexpr std::uint8_t kEntryVolume = 0x80;
inline constexpr std::uint8_t kEffectHasParam = 0x80;

struct SongModel {
  std::uint8_t formatKind = 0;
  std::array<char, 28> songName{};
  std::uint16_t channelCount = 0;
  std::uint16_t usedChannels = 0;
  std::uint16_t orderCount = 0;
  std::array<std::uint8_t, kMaxOrders> orders{};
  std::uint16_t restartPosition = 0;
  std::uint16_t patternCount = 0;
  std::array<std::uint8_t, kMaxPatterns> patternRows{};
  // Segment 0 stands for none: a pattern of empty rows.
  std::array<FarPtr, kMaxPatterns> patterns{};
  std::uint16_t instrumentCount = 0;
  std::array<FarPtr, kMaxInstruments> instruments{};
  std::uint8_t initialGlobalVolume = 0;
  std::uint8_t initialSpeed = 0;
  std::uint8_t initialTempo = 0;
  std::array<std::uint8_t, kMaxChannels> channelPans{};
  std::uint32_t periodMin = 0;
  std::uint32_t periodMax = 0;
  std::uint8_t linearFrequencies = 0;
  std::uint8_t stereo = 0;
  std::uint8_t fastVolumeSlides = 0;
  std::uint8_t s3mTempoMode = 0;
  std::uint8_t tonePortaKeepsSample = 0;
  std::uint8_t offsetStopsVoice = 0;
  // The two stores: DOS segments, 0 when not held.
  std::uint16_t patternStore = 0;
  std::uint16_t instrumentStore = 0;
};

extern SongModel song;

// ---- Record layouts in the instrument store (byte offsets) ----
namespace instrument_record {
inline constexpr std::uint16_t kName = 0;  // 28 bytes
inline constexpr std::uint16_t kReserved = 28;
inline constexpr std::uint16_t kMultiSample = 29;
inline constexpr std::uint16_t kSampleCount = 30;
inline constexpr std::uint16_t kSize = 31;
}  // namespace instrument_record

namespace instrument_extension {
inline constexpr std::uint16_t kKeymap = 0;  // 48 bytes, 96 nibbles
inline constexpr std::uint16_t kVolEnvFlags = 48;
inline constexpr std::uint16_t kVolEnvPoints = 49;
inline constexpr std::uint16_t kVolEnvX = 50;  // 12 words
inline constexpr std::uint16_t kVolEnvY = 74;  // 12 bytes
inline constexpr std::uint16_t kVolEnvSustain = 86;
inline constexpr std::uint16_t kVolEnvLoopStart = 87;
inline constexpr std::uint16_t kVolEnvLoopEnd = 88;
inline constexpr std::uint16_t kPanEnvFlags = 89;
inline constexpr std::uint16_t kPanEnvPoints = 90;
inline constexpr std::uint16_t kPanEnvX = 91;
inline constexpr std::uint16_t kPanEnvY = 115;
inline constexpr std::uint16_t kPanEnvSustain = 127;
inline constexpr std::uint16_t kPanEnvLoopStart = 128;
inline constexpr std::uint16_t kPanEnvLoopEnd = 129;
inline constexpr std::uint16_t kAutoVibType = 130;
inline constexpr std::uint16_t kAutoVibSweep = 131;
inline constexpr std::uint16_t kAutoVibDepth = 132;
inline constexpr std::uint16_t kAutoVibRate = 133;
inline constexpr std::uint16_t kFadeout = 134;
inline constexpr std::uint16_t kSize = 136;
}  // namespace instrument_extension

namespace sample_record {
inline constexpr std::uint16_t kName = 0;  // 22 bytes + 1
inline constexpr std::uint16_t kCardAddress = 23;
inline constexpr std::uint16_t kEnd = 27;
inline constexpr std::uint16_t kLength = 31;
inline constexpr std::uint16_t kLoopStart = 35;
inline constexpr std::uint16_t kVolume = 39;
inline constexpr std::uint16_t kC4Speed = 40;
inline constexpr std::uint16_t kPitchFactor = 42;
inline constexpr std::uint16_t kLoopMode = 46;
inline constexpr std::uint16_t kSampleKind = 47;
inline constexpr std::uint16_t kPan = 48;
inline constexpr std::uint16_t kRelativeNote = 49;
inline constexpr std::uint16_t kSize = 50;
}  // namespace sample_record

inline constexpr std::uint8_t kSample8Bit = 0;
inline constexpr std::uint8_t kSample16Bit = 1;
inline constexpr std::uint8_t kSample16As8Bit = 2;

// A sample record as plain data, for writing and reading the store.
struct SampleRecord {
  std::array<char, 23> name{};
  std::uint32_t cardAddress = 0;
  std::uint32_t end = 0;
  std::uint32_t length = 0;
  std::uint32_t loopStart = 0;
  std::uint8_t volume = 0;
  std::uint16_t c4Speed = 0;
  std::uint32_t pitchFactor = 0;
  std::uint8_t loopMode = 0;
  std::uint8_t sampleKind = 0;
  std::uint8_t pan = 0;
  std::uint8_t relativeNote = 0;
};

void WriteSampleRecord(FarPtr at, const SampleRecord& s);
SampleRecord ReadSampleRecord(FarPtr at);

// Where in the instrument store things are: the record of instrument i, its extension (only
// for a multi-sample instrument with samples) and its n-th sample record.
std::uint8_t InstrumentSampleCount(int instrument);
std::uint8_t InstrumentMultiSample(int instrument);
FarPtr InstrumentExtensionAt(int instrument);
FarPtr SampleRecordAt(int instrument, int n);

// Forgets the song: every field back to its empty value (the stores are not freed here).
void ClearSongModel();

// ---- Packed rows ----

// The shared row: the loaders pack from it, the engine decodes into it.
extern std::array<PatternCell, kMaxChannels> rowBuffer;

// Appends the packed form of rowBuffer slots 0..channels-1 to `at`, advances `at`, raises
// song.usedChannels to 1 + the highest channel stored and empties the slots.
void PackRow(FarPtr& at, int channels);
// Number of bytes PackRow can write at most for one row of `channels` channels.
constexpr std::uint16_t MaxPackedRowBytes(int channels) {
  return static_cast<std::uint16_t>(channels * 6 + 1);
}
// Skips one packed row starting at `at`; returns the address behind its terminator.
FarPtr SkipPackedRow(FarPtr at);
// Decodes the packed row at `at` into cells[0..channels-1] (emptied first); entries of channels
// at or beyond `channels` are skipped. Returns the address behind the row.
FarPtr UnpackRow(FarPtr at, int channels, PatternCell* cells);

// segment:offset with the offset below 16.
constexpr FarPtr Normalize(FarPtr p) {
  return FarPtr{static_cast<std::uint16_t>(p.offset & 0x0F),
                static_cast<std::uint16_t>(p.segment + (p.offset >> 4))};
}

}  // namespace player
