/*
 * Turns the key names and modifier bits of a web page into the key values the host works with.
 * PcKeyForCode handles letters, digits and function keys by arithmetic first, then searches a
 * table for the remaining names; a name found nowhere gives an empty result. ModifiersForPage
 * unpacks its bits independently of that. No state is kept between calls, so they may come in any
 * order.
 */
#include "host/web/page_keys.h"

#include <array>
#include <cstdint>

namespace host {

namespace {

struct CodeEntry {
  std::string_view code;
  PcKey key;
};

// Home and Numpad7 both carry make code 47h. The last field, set here and left at its default in
// the numpad rows, is what tells the two apart.
constexpr PcKey Cursor(std::uint8_t make) {
  return PcKey{make, false, true};
}

constexpr std::array kCodes = {
    CodeEntry{"Escape", {0x01}},
    CodeEntry{"Minus", {0x0C}},
    CodeEntry{"Equal", {0x0D}},
    CodeEntry{"Backspace", {0x0E}},
    CodeEntry{"Tab", {0x0F}},
    CodeEntry{"BracketLeft", {0x1A}},
    CodeEntry{"BracketRight", {0x1B}},
    CodeEntry{"Enter", {0x1C}},
    CodeEntry{"Semicolon", {0x27}},
    CodeEntry{"Quote", {0x28}},
    CodeEntry{"Backquote", {0x29}},
    CodeEntry{"Backslash", {0x2B}},
    CodeEntry{"Comma", {0x33}},
    CodeEntry{"Period", {0x34}},
    CodeEntry{"Slash", {0x35}},
    CodeEntry{"Space", {0x39}},
    CodeEntry{"Home", Cursor(0x47)},
    CodeEntry{"ArrowUp", Cursor(0x48)},
    CodeEntry{"PageUp", Cursor(0x49)},
    CodeEntry{"ArrowLeft", Cursor(0x4B)},
    CodeEntry{"ArrowRight", Cursor(0x4D)},
    CodeEntry{"End", Cursor(0x4F)},
    CodeEntry{"ArrowDown", Cursor(0x50)},
    CodeEntry{"PageDown", Cursor(0x51)},
    CodeEntry{"Insert", Cursor(0x52)},
    CodeEntry{"Delete", Cursor(0x53)},
    CodeEntry{"Numpad7", {0x47}},
    CodeEntry{"Numpad8", {0x48}},
    CodeEntry{"Numpad9", {0x49}},
    CodeEntry{"NumpadSubtract", {0x4A}},
    CodeEntry{"Numpad4", {0x4B}},
    CodeEntry{"Numpad5", {0x4C}},
    CodeEntry{"Numpad6", {0x4D}},
    CodeEntry{"NumpadAdd", {0x4E}},
    CodeEntry{"Numpad1", {0x4F}},
    CodeEntry{"Numpad2", {0x50}},
    CodeEntry{"Numpad3", {0x51}},
    CodeEntry{"Numpad0", {0x52}},
    CodeEntry{"NumpadDecimal", {0x53}},
    CodeEntry{"NumpadMultiply", {0x37}},
    CodeEntry{"NumpadDivide", {0x35, true}},
    CodeEntry{"NumpadEnter", {0x1C, true}},
};

// Letters a..z by their make codes.
constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The number after `prefix` when `code` is prefix + digits, else -1.
int NumberAfter(std::string_view code, std::string_view prefix) {
  // One or two digits are accepted, so n stays within 0..99. A bare prefix or a longer tail is
  // refused before any digit is read.
  if (!code.starts_with(prefix) || code.size() == prefix.size() ||
      code.size() > prefix.size() + 2) {
    return -1;
  }
  int n = 0;
  for (const char c : code.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<PcKey> PcKeyForCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    // "KeyC" gives index 2 and so make code 2Eh.
    return PcKey{kLetters[code[3] - 'A']};
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    // The PC's digit row runs 1..9, 0 from make code 02h.
    const int digit = code[5] - '0';
    // Digit1 becomes 02h and Digit9 becomes 0Ah; Digit0 comes after them at 0Bh, so it needs its
    // own case.
    return PcKey{static_cast<std::uint8_t>(digit == 0 ? 0x0B : 0x01 + digit)};
  }
  // F1 gives 3Bh and F10 gives 44h. F11 and F12 fail the range test, match no table row either and
  // come back empty.
  if (const int f = NumberAfter(code, "F"); f >= 1 && f <= 10) {
    return PcKey{static_cast<std::uint8_t>(0x3A + f)};
  }
  for (const CodeEntry& entry : kCodes) {
    if (entry.code == code) return entry.key;
  }
  return std::nullopt;
}

KeyModifiers ModifiersForPage(unsigned bits) {
  KeyModifiers m;
  m.shift = (bits & kPageShift) != 0;
  m.ctrl = (bits & kPageCtrl) != 0;
  m.alt = (bits & kPageAlt) != 0;
  m.caps_lock = (bits & kPageCapsLock) != 0;
  m.num_lock = (bits & kPageNumLock) != 0;
  return m;
}

}  // namespace host
