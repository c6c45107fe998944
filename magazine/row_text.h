// A row of page text: a length and up to 40 code page 865 bytes. Positions are 1-based.
#pragma once

#include <array>
#include <cstdint>

namespace magazine {

inline constexpr int kRowChars = 40;
inline constexpr int kPageRows = 11;

inline constexpr std::uint8_t kHeadingMark = 0xC8;    // first byte: heading in tall glyphs
inline constexpr std::uint8_t kNoIndentMark = 0xC9;   // first byte: no one-column indent
inline constexpr std::uint8_t kEndMark = 0x7F;        // ends the menu section and each article
inline constexpr std::uint8_t kArticleMark = 0x7E;    // "~", begins an article
inline constexpr std::uint8_t kEmptySlotMark = 0x21;  // "!" as a menu row's first byte

struct RowText {
  std::uint8_t length = 0;
  std::array<std::uint8_t, kRowChars> chars{};

  // Appends unless the row already holds 40 bytes.
  void Append(std::uint8_t b) {
    if (length < kRowChars) chars[length++] = b;
  }
  std::uint8_t At(int k) const { return chars[k - 1]; }
  bool BeginsWith(std::uint8_t b) const { return length >= 1 && chars[0] == b; }
};

}  // namespace magazine
