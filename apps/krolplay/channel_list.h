// Channel lists of --mute and --solo: 1-based numbers and ranges, "1,3-5".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace krolplay {

inline constexpr int kListChannels = 32;

// Bit k set for channel k+1; nothing when the text is not such a list.
std::optional<std::uint32_t> ParseChannelList(std::string_view text);

}  // namespace krolplay
