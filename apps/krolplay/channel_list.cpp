/*
 * Turns a channel list into a 32-bit mask by cutting one item at a time off the front of the text.
 * One malformed, out-of-range or backward item rejects the whole list.
 */
#include "apps/krolplay/channel_list.h"

#include <charconv>

namespace krolplay {

namespace {

std::optional<int> Channel(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kListChannels) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> ParseChannelList(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t mask = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const std::optional<int> first = Channel(item.substr(0, dash));
    const std::optional<int> last =
        dash == std::string_view::npos ? first : Channel(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    // With both ends within 1 to 32 the shift stays below 32; "1,3-5" gives 1Dh.
    for (int c = *first; c <= *last; ++c) mask |= 1u << (c - 1);
    if (comma == std::string_view::npos) return mask;
    // After a trailing comma the text is empty, and Channel refuses it.
    text.remove_prefix(comma + 1);
  }
}

}  // namespace krolplay
