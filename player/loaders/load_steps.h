// The steps every format loader shares: taking and finishing the two song stores, writing
// instrument and sample records and packed rows with the room check that ends a load with
// result 3, and moving a sample's data from the file through the scratch area to card memory.
// Each returns false once the load cannot go on (the result is then set).
#pragma once

#include <cstdint>
#include <optional>

#include "player/loaders/song_model.h"
#include "player/loaders/store.h"

namespace player {

// The song-wide settings MOD and XM share: global volume 64, the full period range, stereo,
// plain volume slides and tempo, 64-row patterns until the file says otherwise, and channel
// pans left, right, right, left, repeated over the 32 channels.
void SetModXmSongDefaults();

// Takes the largest DOS block as a store and notes its segment in `songField` (the song's
// pattern or instrument store), so a failed load returns it. No block at all: result 3.
bool BeginStore(Store& s, std::uint16_t& songField);
// Gives back what the store did not use.
void FinishStore(const Store& s);

// Room for `bytes` more in the store, else result 3.
bool StoreRoom(const Store& s, std::uint32_t bytes);

// Writes an instrument record (name cut or zero-padded to 28 bytes) at the store's position
// and makes it instrument `index`. Each instrument starts at a normalised position, so its
// records may run to almost 64 KiB.
bool AppendInstrument(Store& s, int index, const std::uint8_t* name, int nameBytes,
                      std::uint8_t multiSample, std::uint8_t sampleCount);
bool AppendSampleRecord(Store& s, const SampleRecord& r);
// Raw bytes (an instrument extension) copied from host memory.
bool AppendBytes(Store& s, const std::uint8_t* bytes, std::uint16_t count);

// Pattern `pattern` starts at the store's position; only below the scratch area, else result 3.
bool BeginPattern(Store& s, int pattern);
// Packs rowBuffer slots 0..channels-1 as the next row of the current pattern; result 3 when the
// row might reach the scratch area or the end of the block.
bool AppendRow(Store& s, int channels);

// How one piece of sample data in the scratch area becomes card data: converts the `bytes`
// bytes at the scratch area's start in place and returns the number of card bytes they became
// (at the scratch area's start). `context` is the caller's running state (a delta decoder).
using PieceConverter = std::uint32_t (*)(std::uint32_t bytes, void* context);

struct SampleTransfer {
  std::uint32_t fileBytes = 0;    // bytes the sample takes in the file, all read
  std::uint32_t sendBytes = 0;    // card bytes sent in all, from the first on
  std::uint32_t cardAddress = 0;  // where the first card byte goes
  std::uint8_t sixteenBit = 0;
  std::uint8_t flipSign = 0;
  PieceConverter convert = nullptr;  // none: the file's bytes are the card's
  void* context = nullptr;
  // Bytes the file does not hold (it ends inside the sample) become this value (the format's
  // silence) instead of whatever the scratch area held, so nothing from outside the file
  // reaches the card. None: zero, as every short read leaves it.
  std::optional<std::uint8_t> unreadFill;
};

// Reads the sample from the current file position in pieces of 64 KiB (each as two reads of
// 32 KiB) and a remainder, converts each piece and sends what is still wanted of it. Every
// piece is read, also one with nothing left to send, so the file position ends behind the
// sample.
void TransferSample(const SampleTransfer& t);

}  // namespace player
