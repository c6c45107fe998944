// The order krolplay plays its files in: as given, or shuffled.
#pragma once

#include <cstdint>
#include <vector>

namespace krolplay {

// Indices 0..count-1 in playing order; `shuffle` mixes them with a generator seeded by `seed`.
std::vector<std::size_t> PlayingOrder(std::size_t count, bool shuffle, std::uint32_t seed);

}  // namespace krolplay
