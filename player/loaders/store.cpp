/*
 * Fills one large DOS memory block from the bottom up through a running address. StoreAdvance
 * checks nothing, so callers ask StoreHasRoom, or PatternMayStart and RowFits for pattern data,
 * before writing.
 */
#include "player/loaders/store.h"

#include <algorithm>

namespace player {

namespace {

std::uint32_t BlockEnd(const Store& s) {
  return (std::uint32_t{s.block.segment} + s.block.paragraphs) * 16;
}

}  // namespace

Store OpenStore() {
  Store s;
  s.block = AllocateLargest();
  s.at = pc::FarPtr{0, s.block.segment};
  return s;
}

bool StoreHasRoom(const Store& s, std::uint32_t bytes) {
  return s.block.segment != 0 && s.at.Linear() + bytes <= BlockEnd(s);
}

namespace {
constexpr std::uint32_t kScratchStart = std::uint32_t{kScratchSegment} * 16;
}  // namespace

bool PatternMayStart(const Store& s) {
  return s.block.segment != 0 && s.at.Linear() < kScratchStart;
}

bool RowFits(const Store& s, std::uint32_t bytes) {
  // Rows must end below both the scratch area and the block's end, whichever comes first.
  return s.block.segment != 0 && s.at.Linear() + bytes <= std::min(kScratchStart, BlockEnd(s));
}

void StoreAdvance(Store& s, std::uint16_t bytes) {
  s.at = pc::Offset(s.at, bytes);
}

void StoreNormalize(Store& s) {
  // The linear address stays the same: 1234:0125 becomes 1246:0005.
  s.at = pc::FarPtr{static_cast<std::uint16_t>(s.at.offset & 0x0F),
                    static_cast<std::uint16_t>(s.at.segment + (s.at.offset >> 4))};
}

std::uint32_t StoreBytesUsed(const Store& s) {
  return s.at.Linear() - std::uint32_t{s.block.segment} * 16;
}

}  // namespace player
