// Writing fixed-width fields into a module file image that is already sized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modwriter {

inline void PutLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline void PutLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  PutLe16(out, at, v & 0xFFFF);
  PutLe16(out, at + 2, v >> 16);
}

inline void PutBigEndian16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// At most `width` bytes of `text`; the rest of the field keeps what it holds (zeros).
inline void PutText(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text,
                    std::size_t width) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) {
    out[at + i] = static_cast<std::uint8_t>(text[i]);
  }
}

}  // namespace modwriter
