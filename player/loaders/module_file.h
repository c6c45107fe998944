// The loaders' small DOS layer: the one module file (open, seek relative to the module's start,
// read, close), DOS memory blocks for the two song stores, and the load result they set.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace player {

// Load results. 2 is internal: a failed seek or read, reported as 6.
inline constexpr std::uint16_t kLoadOk = 0;
inline constexpr std::uint16_t kLoadOpenFailed = 1;
inline constexpr std::uint16_t kLoadReadFailed = 2;
inline constexpr std::uint16_t kLoadNoLowMemory = 3;
inline constexpr std::uint16_t kLoadUnknownFormat = 4;
inline constexpr std::uint16_t kLoadOldXm = 5;
inline constexpr std::uint16_t kLoadPartial = 6;

inline constexpr std::uint16_t kScratchSegment = 0x9000;
inline constexpr pc::FarPtr kScratch{0, kScratchSegment};
inline constexpr std::uint16_t kHeaderBytes = 1084;

struct LoaderState {
  std::uint16_t result = 0;
  std::uint16_t handle = 0;
  std::uint32_t startOffset = 0;
  // The upload mode is the card layer's (card.uploadMode): it falls back to port writes
  // when DMA does not reach the card, and placement follows it.
};
extern LoaderState loader;
extern std::array<std::uint8_t, kHeaderBytes> headerBuffer;

void SetLoadResult(std::uint16_t result);

bool OpenModuleFile(std::string_view name);
void CloseModuleFile();
// Position relative to the module's start; a failure sets result 2.
void SeekModule(std::uint32_t position);
// Reads `count` bytes into emulated memory; a DOS error or a short read sets result 2, and the
// bytes not delivered are zero. Returns the bytes delivered.
std::uint16_t ReadModule(pc::FarPtr buffer, std::uint16_t count);
// Reads `count` bytes into headerBuffer[at..]. DOS delivers them through the scratch area (the
// loaders read headers only while it holds nothing else); bytes not delivered are zero.
std::uint16_t ReadModuleHeader(std::uint16_t at, std::uint16_t count);
// Reads `count` bytes at `position` through the scratch area into host memory `out`, which is
// zeroed first: what the file does not hold reads as 0, never what the buffer held before.
void ReadModuleAt(std::uint32_t position, std::uint8_t* out, std::uint16_t count);

// Little-endian fields of the S3M and XM headers.
inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return Le16(p) | (std::uint32_t{Le16(p + 2)} << 16);
}

// A DOS block as large as DOS can give; segment 0 when none could be had.
struct MemoryBlock {
  std::uint16_t segment = 0;
  std::uint16_t paragraphs = 0;
};
MemoryBlock AllocateLargest();
void ShrinkBlock(std::uint16_t segment, std::uint32_t bytesUsed);
void FreeBlock(std::uint16_t segment);

}  // namespace player
