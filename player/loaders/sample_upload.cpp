#include "player/loaders/sample_upload.h"

#include <algorithm>

#include "player/api/card.h"
#include "player/loaders/module_file.h"

namespace player {

std::array<std::uint32_t, 4> bankFill{};
int droppedSamples = 0;

namespace {

std::uint32_t sequentialAddress = 0;

std::uint32_t RoundUp(std::uint32_t v, std::uint32_t to) {
  return (v + to - 1) / to * to;
}

void FillFromRunningAddress() {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const std::uint32_t bankStart = b * kBankBytes;
    if (sequentialAddress >= bankStart + kBankBytes) {
      bankFill[b] = kBankBytes;
    } else if (sequentialAddress > bankStart) {
      bankFill[b] = sequentialAddress - bankStart;
    } else {
      bankFill[b] = 0;
    }
  }
}

}  // namespace

void ResetPlacement() {
  bankFill.fill(0);
  sequentialAddress = 0;
  droppedSamples = 0;
}

std::uint32_t PlaceSequential(std::uint32_t end) {
  const std::uint32_t address = sequentialAddress;
  if (address + end + 1 > kCardMemoryBytes) {
    ++droppedSamples;
    return kNoCardMemory;
  }
  std::uint32_t next = address + end + 1;
  if (card.uploadMode != 0) next = RoundUp(next, 32);
  sequentialAddress = next;
  FillFromRunningAddress();
  return address;
}

std::uint32_t PlaceSequentialInBank(std::uint32_t end) {
  const std::uint32_t need = end + 2;
  std::uint32_t address = RoundUp(sequentialAddress, 2);
  if ((address % kBankBytes) + need > kBankBytes) address = RoundUp(address, kBankBytes);
  if (need > kBankBytes || address + need > kCardMemoryBytes) {
    ++droppedSamples;
    return kNoCardMemory;
  }
  std::uint32_t next = address + need;
  if (card.uploadMode != 0) next = RoundUp(next, 32);
  sequentialAddress = next;
  FillFromRunningAddress();
  return address;
}

namespace {

// A 16-bit sample: `need` bytes inside one bank, the first bank with room.
std::uint32_t PlaceInOneBank(std::uint64_t need) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    if (kBankBytes - bankFill[b] >= need) {
      const std::uint32_t address = b * kBankBytes + bankFill[b];
      bankFill[b] += static_cast<std::uint32_t>(need);
      return address;
    }
  }
  return kNoCardMemory;
}

// An 8-bit sample: in the first bank with room, or from a bank's fill on into the banks after
// it while they are still empty. The card's 8-bit addresses run straight across banks, so a
// sample larger than a bank's free room plus one whole bank may cover several empty banks.
std::uint32_t PlaceAcrossBanks(std::uint64_t need) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const std::uint32_t room = kBankBytes - bankFill[b];
    if (room >= need) {
      const std::uint32_t address = b * kBankBytes + bankFill[b];
      bankFill[b] += static_cast<std::uint32_t>(need);
      return address;
    }
    std::uint64_t left = need - room;
    std::uint32_t last = b + 1;
    if (last >= 4 || bankFill[last] != 0) continue;
    while (left > kBankBytes && last + 1 < 4 && bankFill[last + 1] == 0) {
      left -= kBankBytes;
      ++last;
    }
    if (left > kBankBytes) continue;
    const std::uint32_t address = b * kBankBytes + bankFill[b];
    for (std::uint32_t k = b; k < last; ++k) bankFill[k] = kBankBytes;
    bankFill[last] = static_cast<std::uint32_t>(left);
    return address;
  }
  return kNoCardMemory;
}

}  // namespace

std::uint32_t PlaceXm(SampleRecord& s) {
  std::uint32_t address = kNoCardMemory;
  if (s.sampleKind == kSample16Bit) {
    address = PlaceInOneBank(std::uint64_t{s.end} + 2);
    if (address == kNoCardMemory) {
      s.sampleKind = kSample16As8Bit;
      s.length /= 2;
      s.loopStart /= 2;
      s.end /= 2;
    }
  }
  if (s.sampleKind != kSample16Bit) address = PlaceAcrossBanks(std::uint64_t{s.end} + 1);
  const std::uint32_t unit = card.uploadMode != 0 ? 32 : 2;
  for (std::uint32_t& fill : bankFill) fill = std::min(RoundUp(fill, unit), kBankBytes);
  // No room at all, even as 8-bit data: the sample keeps address 100000h, which lies outside
  // card memory; it is never sent and plays as silence.
  if (address == kNoCardMemory) ++droppedSamples;
  s.cardAddress = address;
  return address;
}

void FixupPass() {
  for (int i = 0; i < song.instrumentCount && i < kMaxInstruments; ++i) {
    const int count = InstrumentSampleCount(i);
    for (int n = 0; n < count && n < kMaxSamplesPerInstrument; ++n) {
      const SampleRecord s = ReadSampleRecord(SampleRecordAt(i, n));
      if (s.cardAddress >= kCardMemoryBytes) continue;
      const std::uint32_t a = s.cardAddress;
      if (s.sampleKind == kSample16Bit) {
        if (s.end < 2) continue;
        const std::uint32_t from = s.loopMode == 1 ? s.loopStart : s.end - 2;
        CardPoke(a + s.end, CardPeek(a + from));
        CardPoke(a + s.end + 1, CardPeek(a + from + 1));
      } else {
        if (s.end < 1) continue;
        const std::uint32_t from = s.loopMode != 0 ? s.loopStart : s.end - 1;
        CardPoke(a + s.end, CardPeek(a + from));
      }
    }
  }
}

}  // namespace player
