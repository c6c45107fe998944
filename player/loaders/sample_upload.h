// Where samples go in card memory (four banks of 256 KiB), and the fix-up pass that writes one
// extra sample point behind every sample after a clean load.
#pragma once

#include <array>
#include <cstdint>

#include "player/loaders/song_model.h"

namespace player {

inline constexpr std::uint32_t kBankBytes = 0x40000;
inline constexpr std::uint32_t kCardMemoryBytes = 0x100000;
// cardAddress of a sample that found no room in card memory; such a sample is never sent. The
// MOD loader gives it no sample record; an XM sample keeps its record (the keymap's numbers
// stay valid) and the engine plays it as silence.
inline constexpr std::uint32_t kNoCardMemory = 0x100000;

extern std::array<std::uint32_t, 4> bankFill;
// Samples of the current load that found no room (counted by the two placements).
extern int droppedSamples;

// Start of every load.
void ResetPlacement();
// MOD and S3M: one after another from address 0, each taking end + 1 bytes (rounded up to 32
// in DMA mode). Returns kNoCardMemory, taking nothing, when the sample would pass 1 MiB.
std::uint32_t PlaceSequential(std::uint32_t end);
// The same for a 16-bit sample (end + 2 bytes), which the card plays only inside one 256 KiB
// bank: it starts on an even address, or at the next bank's start when it would cross into it.
// kNoCardMemory, taking nothing, when no bank from the running address on has room.
std::uint32_t PlaceSequentialInBank(std::uint32_t end);
// XM: bank by bank. A 16-bit sample that fits no bank becomes kind 2 (its length, loopStart and
// end halved); an 8-bit one may run on into the empty banks after its own.
std::uint32_t PlaceXm(SampleRecord& s);
// Copies the loop start (or the last point) behind every sample of the song.
void FixupPass();

}  // namespace player
