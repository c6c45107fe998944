#include "player/loaders/load_steps.h"

#include <algorithm>

#include "player/api/card.h"
#include "player/loaders/module_file.h"

namespace player {

void SetModXmSongDefaults() {
  song.initialGlobalVolume = 64;
  song.periodMin = 4;
  song.periodMax = 0x6B00;
  song.stereo = 1;
  song.fastVolumeSlides = 0;
  song.s3mTempoMode = 0;
  song.patternRows.fill(63);
  static constexpr std::uint8_t kPans[4] = {0, 2, 2, 0};
  for (int c = 0; c < kMaxChannels; ++c) song.channelPans[c] = kPans[c & 3];
}

bool BeginStore(Store& s, std::uint16_t& songField) {
  s = OpenStore();
  songField = s.block.segment;
  if (s.block.segment == 0) {
    SetLoadResult(kLoadNoLowMemory);
    return false;
  }
  return true;
}

void FinishStore(const Store& s) {
  ShrinkBlock(s.block.segment, StoreBytesUsed(s));
}

bool StoreRoom(const Store& s, std::uint32_t bytes) {
  if (StoreHasRoom(s, bytes)) return true;
  SetLoadResult(kLoadNoLowMemory);
  return false;
}

bool AppendInstrument(Store& s, int index, const std::uint8_t* name, int nameBytes,
                      std::uint8_t multiSample, std::uint8_t sampleCount) {
  StoreNormalize(s);
  if (!StoreRoom(s, instrument_record::kSize)) return false;
  const FarPtr record = s.at;
  song.instruments[index] = record;
  for (std::uint16_t i = 0; i < 28; ++i) {
    pc::Poke8(pc::Offset(record, instrument_record::kName + i),
              static_cast<int>(i) < nameBytes ? name[i] : 0);
  }
  pc::Poke8(pc::Offset(record, instrument_record::kReserved), 0);
  pc::Poke8(pc::Offset(record, instrument_record::kMultiSample), multiSample);
  pc::Poke8(pc::Offset(record, instrument_record::kSampleCount), sampleCount);
  StoreAdvance(s, instrument_record::kSize);
  return true;
}

bool AppendSampleRecord(Store& s, const SampleRecord& r) {
  if (!StoreRoom(s, sample_record::kSize)) return false;
  WriteSampleRecord(s.at, r);
  StoreAdvance(s, sample_record::kSize);
  return true;
}

bool AppendBytes(Store& s, const std::uint8_t* bytes, std::uint16_t count) {
  if (!StoreRoom(s, count)) return false;
  for (std::uint16_t i = 0; i < count; ++i) pc::Poke8(pc::Offset(s.at, i), bytes[i]);
  StoreAdvance(s, count);
  return true;
}

bool BeginPattern(Store& s, int pattern) {
  if (!PatternMayStart(s)) {
    SetLoadResult(kLoadNoLowMemory);
    return false;
  }
  song.patterns[pattern] = s.at;
  return true;
}

bool AppendRow(Store& s, int channels) {
  if (!RowFits(s, MaxPackedRowBytes(channels))) {
    SetLoadResult(kLoadNoLowMemory);
    return false;
  }
  PackRow(s.at, channels);
  StoreNormalize(s);
  return true;
}

namespace {

constexpr std::uint32_t kPieceBytes = 0x10000;
constexpr std::uint16_t kHalfPiece = 0x8000;

// Reads `bytes` (at most 64 KiB) to the scratch area's start; a full piece as two halves, since
// one DOS read moves at most 65535 bytes. `ended`: an earlier piece of this sample came up short,
// so the file ends inside the sample and nothing is read (a damaged length of gigabytes then
// costs no stream of failing DOS calls). Returns the bytes delivered.
std::uint32_t ReadPiece(std::uint32_t bytes, std::optional<std::uint8_t> unreadFill, bool ended) {
  std::uint32_t got = 0;
  if (ended) {
    // the file has no more bytes here
  } else if (bytes == kPieceBytes) {
    got = ReadModule(kScratch, kHalfPiece);
    got += ReadModule(pc::FarPtr{kHalfPiece, kScratchSegment}, kHalfPiece);
  } else if (bytes != 0) {
    got = ReadModule(kScratch, static_cast<std::uint16_t>(bytes));
  }
  // A short read leaves zeros; a piece not read at all holds the last one's bytes until filled.
  if (unreadFill || ended) {
    const std::uint32_t physical = kScratch.Linear();
    const std::uint8_t fill = unreadFill.value_or(0);
    for (std::uint32_t i = got; i < bytes; ++i) pc::PokePhysical(physical + i, fill);
  }
  return got;
}

}  // namespace

void TransferSample(const SampleTransfer& t) {
  std::uint32_t left = t.fileBytes;
  std::uint32_t wanted = t.sendBytes;
  std::uint32_t address = t.cardAddress;
  bool ended = false;
  while (left != 0) {
    // Past the file's end with nothing more to send: the rest would only be skipped.
    if (ended && wanted == 0) break;
    const std::uint32_t piece = std::min(left, kPieceBytes);
    left -= piece;
    ended = ReadPiece(piece, t.unreadFill, ended) < piece;
    if (wanted == 0) continue;  // read past: the next sample starts behind this one
    const std::uint32_t produced = t.convert != nullptr ? t.convert(piece, t.context) : piece;
    const std::uint32_t send = std::min(produced, wanted);
    if (send != 0) {
      // A count of 0 stands for 65536 bytes.
      CardSendBlock(kScratch, static_cast<std::uint16_t>(send), address, t.sixteenBit, t.flipSign);
    }
    wanted -= send;
    address += send;
  }
}

}  // namespace player
