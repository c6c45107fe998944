// The S3M loader: the file's enabled channels mapped onto consecutive channel numbers, sample
// instruments through their parapointers, the packed patterns unpacked, converted and packed
// again, and the unsigned sample data sent to card memory.
#pragma once

#include <array>
#include <cstdint>

#include "player/loaders/song_model.h"

namespace player {

inline constexpr std::uint8_t kS3mChannelOff = 0xFF;
// A pattern whose stored length exceeds this (64 rows of 32 full entries) is dropped.
inline constexpr std::uint16_t kS3mLongestPattern = 0x3040;

// The file's layout as the last S3M load read it, for tools that show it.
struct S3mLayout {
  std::array<std::uint8_t, kMaxChannels> settings{};        // channel setting bytes by file channel
  std::array<std::uint8_t, kMaxChannels> numberOf{};        // file channel -> channel number or off
  std::array<std::uint8_t, kMaxInstruments> sampleFlags{};  // 1 loop, 2 stereo, 4 16-bit
};
const S3mLayout& LastS3mLayout();

// The file channel's setting byte gives a channel number unless bit 7 (unused) or bit 4 (an FM
// channel) is set.
constexpr bool S3mChannelEnabled(std::uint8_t setting) {
  return (setting & 0x90) == 0;
}

// Runs with the header buffer filled and song.formatKind set.
void LoadS3m();

}  // namespace player
