// Builds 31-sample MOD files: a title, up to 31 samples, an order list and patterns of 64 rows
// of 4-byte cells. Used by the tests to make small modules for one case each, and by the score
// compiler to make the bundled tunes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modwriter {

struct Sample {
  std::string name;
  std::vector<std::int8_t> data;  // signed 8-bit; an odd length gets one zero byte of padding
  int finetune = 0;               // -8..7
  std::uint8_t volume = 64;
  std::uint32_t loopStart = 0;   // bytes (even)
  std::uint32_t loopLength = 0;  // bytes (even); 2 or less plays without a loop
};

struct Cell {
  std::uint16_t period = 0;     // 12-bit Amiga period, 0 = no note
  std::uint8_t instrument = 0;  // 1..31, 0 = none
  std::uint8_t effect = 0;      // 0..F
  std::uint8_t param = 0;
};

inline constexpr int kRows = 64;

class Pattern {
 public:
  explicit Pattern(int channels) : channels_(channels), cells_(kRows * channels) {}
  Cell& at(int row, int channel) { return cells_.at(row * channels_ + channel); }
  const Cell& at(int row, int channel) const { return cells_.at(row * channels_ + channel); }
  int channels() const { return channels_; }

 private:
  int channels_;
  std::vector<Cell> cells_;
};

struct Module {
  std::string title;
  int channels = 4;
  std::vector<std::uint8_t> orders;  // at most 128
  std::uint8_t restart = 0;          // byte 951
  // Order-table entries past the song length (128 bytes are always written).
  std::uint8_t unusedOrderFill = 0;
  std::vector<Pattern> patterns;
  std::vector<Sample> samples;  // at most 31; the rest are empty
  // The 4-byte tag; by default "M.K." for 4 channels, "OCTA" for 8, "xCHN" or "xxCH" otherwise.
  std::optional<std::array<char, 4>> tag;
};

// The file's bytes. Throws std::invalid_argument for what no MOD can hold.
std::vector<std::uint8_t> WriteMod(const Module& module);
std::array<char, 4> DefaultTag(int channels);

// Amiga period of a note in the engine's code (octave * 16 + semitone): 428 for C-4 (40h),
// doubled for each octave below 3 and halved above 6.
std::uint16_t AmigaPeriod(std::uint8_t note);

// Waveforms of one cycle each.
std::vector<std::int8_t> SquareWave(int length, int amplitude = 100);
std::vector<std::int8_t> SineWave(int length, int amplitude = 100);
std::vector<std::int8_t> SawWave(int length, int amplitude = 100);

}  // namespace modwriter
