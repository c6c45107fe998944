// A song store being filled: its DOS block and the write position, kept normalised so that a
// pattern or an instrument can run to almost 64 KiB from where it starts.
#pragma once

#include <cstdint>

#include "player/loaders/module_file.h"

namespace player {

struct Store {
  MemoryBlock block;
  pc::FarPtr at;
};

// Takes the largest free DOS block (segment 0 when there is none).
Store OpenStore();
bool StoreHasRoom(const Store& s, std::uint32_t bytes);
// A pattern may start only below the scratch area at segment 9000h.
bool PatternMayStart(const Store& s);
// Room for a row of at most `bytes`: below the scratch area (which holds the raw patterns being
// converted, so a row written there would corrupt them) and inside the block.
bool RowFits(const Store& s, std::uint32_t bytes);
void StoreAdvance(Store& s, std::uint16_t bytes);
void StoreNormalize(Store& s);
std::uint32_t StoreBytesUsed(const Store& s);

}  // namespace player
