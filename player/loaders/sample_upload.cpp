#include "player/loaders/sample_upload.h"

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
  if (loader.uploadMode != 0) next = RoundUp(next, 32);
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
  if (loader.uploadMode != 0) next = RoundUp(next, 32);
  sequentialAddress = next;
  FillFromRunningAddress();
  return address;
}

std::uint32_t PlaceXm(SampleRecord& s) {
  std::uint32_t address = kNoCardMemory;
  if (s.sampleKind == kSample16Bit) {
    const std::uint32_t need = s.end + 2;
    for (std::uint32_t b = 0; b < 4 && address == kNoCardMemory; ++b) {
      if (kBankBytes - bankFill[b] >= need) {
        address = b * kBankBytes + bankFill[b];
        bankFill[b] += need;
      }
    }
    if (address == kNoCardMemory) {
      s.sampleKind = kSample16As8Bit;
      s.length /= 2;
      s.loopStart /= 2;
      s.end /= 2;
    }
  }
  if (s.sampleKind != kSample16Bit) {
    const std::uint32_t need = s.end + 1;
    for (std::uint32_t b = 0; b < 4 && address == kNoCardMemory; ++b) {
      const std::uint32_t room = kBankBytes - bankFill[b];
      if (room >= need) {
        address = b * kBankBytes + bankFill[b];
        bankFill[b] += need;
      } else if (b + 1 < 4 && bankFill[b + 1] == 0 && need - room <= kBankBytes) {
        address = b * kBankBytes + bankFill[b];
        bankFill[b + 1] = need - room;
        bankFill[b] = kBankBytes;
      }
    }
  }
  const std::uint32_t unit = loader.uploadMode != 0 ? 32 : 2;
  for (std::uint32_t& fill : bankFill)
    fill = RoundUp(fill, unit) > kBankBytes ? kBankBytes : RoundUp(fill, unit);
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
