// A plain 16-bit stereo PCM WAV file, written without the sound file library: the 44-byte
// header, then the frames as they come, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace host {

// The most frames a plain WAV file holds: its sizes are 32 bits (with room for other chunks).
inline constexpr std::uint64_t kPlainWavFrames = (0xFFFFFFFFull - 4096) / 4;

// The header of a file of `frames` frames at `rate` Hz (their bytes and the header's 36 within
// 32 bits); without a count, sizes that say "up to the end of the stream", for output that
// cannot go back to put them right.
std::array<std::uint8_t, 44> PlainWavHeader(int rate, std::optional<std::uint64_t> frames);

// Writes all of `size` bytes at the descriptor's position, through interrupted and partial
// writes. False, with errno saying why, when it cannot.
bool WriteAll(int fd, const void* bytes, std::size_t size);

// Writes `count` stereo frames as a WAV file holds them, little-endian on any host, as WriteAll.
bool WriteFrames(int fd, const std::int16_t* frames, std::size_t count);

}  // namespace host
