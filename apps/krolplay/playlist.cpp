#include "apps/krolplay/playlist.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace krolplay {

std::vector<std::size_t> PlayingOrder(std::size_t count, bool shuffle, std::uint32_t seed) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (shuffle) {
    // Fisher-Yates with our own draws: the standard shuffle's order differs between libraries,
    // and a seed should give the same order everywhere.
    std::mt19937 random(seed);
    for (std::size_t i = count; i > 1; --i) {
      const std::size_t j = random() % i;
      std::swap(order[i - 1], order[j]);
    }
  }
  return order;
}

}  // namespace krolplay
