// Builds S3M files: the header with its channel settings, orders (254 and 255 as given),
// parapointers and pan table, sample instruments, packed patterns and unsigned sample data.
// Used by the tests to make small modules for one case each; S3mFromMod writes the same music
// as a MOD module, so the two formats can be heard side by side.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/modwriter/mod_writer.h"

namespace modwriter {

struct S3mSample {
  std::string name;       // up to 28 characters
  std::uint8_t type = 1;  // 1 sample; 0 empty, 2.. FM instruments
  // The data as the file stores it: unsigned 8-bit points, or 16-bit little-endian ones; a
  // stereo sample holds all its left points, then all its right ones.
  std::vector<std::uint8_t> data;
  bool sixteenBit = false;
  bool stereo = false;
  std::optional<std::uint32_t> length;  // in points; by default from the data
  bool loop = false;
  std::uint32_t loopStart = 0;  // points
  std::uint32_t loopEnd = 0;    // points
  std::uint8_t volume = 64;
  std::uint32_t c4Speed = 8363;
  // The data's parapointer; by default that of the data where the writer puts it.
  std::optional<std::uint32_t> dataPointer;
};

struct S3mCell {
  std::uint8_t note = 0xFF;     // octave * 16 + semitone; FEh note cut; FFh none
  std::uint8_t instrument = 0;  // 1.., 0 none
  std::uint8_t volume = 0xFF;   // 0..64, FFh none
  std::uint8_t command = 0;     // 1 = A .. 26 = Z, 0 none
  std::uint8_t info = 0;
};

// The S3M command number of a letter: 'A' is 1.
constexpr std::uint8_t S3mCommand(char letter) {
  return static_cast<std::uint8_t>(letter - 'A' + 1);
}

class S3mPattern {
 public:
  S3mPattern() : cells_(kRows * 32) {}
  // By file channel 0..31.
  S3mCell& at(int row, int channel) { return cells_.at(row * 32 + channel); }
  const S3mCell& at(int row, int channel) const { return cells_.at(row * 32 + channel); }
  // Packed rows written as they are instead of the cells, and the length word stored before
  // them (by default their size + 2).
  std::optional<std::vector<std::uint8_t>> raw;
  std::optional<std::uint16_t> storedLength;

 private:
  std::vector<S3mCell> cells_;
};

// Channels 0..n-1 in use, panned left, right, right, left as a MOD plays them; the rest unused.
std::array<std::uint8_t, 32> DefaultS3mChannels(int channels);

struct S3mModule {
  std::string title;
  // Setting byte per file channel: 0..7 left, 8..15 right, FFh unused.
  std::array<std::uint8_t, 32> channelSettings = DefaultS3mChannels(4);
  std::vector<std::uint8_t> orders;  // as stored, 254 and 255 included
  std::vector<S3mPattern> patterns;
  std::vector<S3mSample> samples;
  std::uint8_t globalVolume = 64;
  std::uint8_t speed = 6;
  std::uint8_t tempo = 125;
  std::uint8_t masterVolume = 0xB0;  // bit 7: stereo
  std::uint16_t flags = 0;
  std::uint16_t version = 0x1320;
  std::optional<std::array<std::uint8_t, 32>> panTable;
  // Instrument headers start at this file position when it lies behind the lists.
  std::uint32_t instrumentsAt = 0;
  // Parapointers written instead of those of the instruments or patterns the writer placed
  // (by index; missing entries keep the writer's).
  std::vector<std::optional<std::uint16_t>> instrumentPointers;
  std::vector<std::optional<std::uint16_t>> patternPointers;
};

// The file's bytes. Throws std::invalid_argument for what no S3M can hold.
std::vector<std::uint8_t> WriteS3m(const S3mModule& module);

// Signed 8-bit points as an S3M stores them (unsigned).
std::vector<std::uint8_t> UnsignedPoints(const std::vector<std::int8_t>& points);

// The same music as the MOD module: channels panned left, right, right, left as a MOD plays
// them, notes from the periods, samples at their finetune's C-4 speed, commands by their S3M
// letters (volume commands in the volume column).
S3mModule S3mFromMod(const Module& module);

}  // namespace modwriter
