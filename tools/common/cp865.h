// Code page 865 (the Nordic PC character set) and UTF-8, for the tools that turn editable text
// and fonts into the magazine's byte-coded assets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The character a code page 865 byte stands for. Bytes below 20h and 7Fh are taken as their
// graphic glyphs (smiley, note, house, ...), as a console font draws them.
char32_t Cp865ToUnicode(std::uint8_t byte);

// The code page 865 byte for a character, if the code page has it. Characters below 80h are
// ASCII and map to themselves (control characters included).
std::optional<std::uint8_t> UnicodeToCp865(char32_t ch);

struct Utf8Result {
  std::u32string text;
  std::optional<std::size_t> error_offset;  // byte offset of the first malformed sequence
};
Utf8Result DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace tools
