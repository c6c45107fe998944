// The keys of a PC keyboard as the BIOS reports them through INT 16h AH=00h: a scan code and a
// character code (0 for cursor and function keys). US layout, as DOS has without a keyboard
// driver. Shared by the script reader (key names) and the window (physical keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

struct BiosKey {
  std::uint8_t scan = 0;
  std::uint8_t character = 0;
  constexpr bool operator==(const BiosKey&) const = default;
};

// Shift state at the moment a key goes down.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// A physical key as TranslatePcKey takes it; the front ends map their own key codes onto it.
struct PcKey {
  std::uint8_t make = 0;
  bool keypad = false;        // keypad Enter and slash
  bool cursor_block = false;  // the separate cursor keys
};

// Script key names, in any case: Up Down Left Right, Enter (Return), Esc (Escape), F1..F10,
// Home End, PgUp (PageUp), PgDn (PageDown), Ins (Insert), Del (Delete), Tab, Backspace (BS),
// Space (Spacebar), Hash (#, which a script line would take as a comment), KP0..KP9 (keypad
// digits with Num Lock on); or one printable character, as it is (a and A differ).
std::optional<BiosKey> KeyForName(std::string_view name);

// The key that types this printable ASCII character (shifted where the character needs it).
std::optional<BiosKey> KeyForCharacter(char c);

// Main-block keys by their set-1 make code, keypad keys by theirs (47h..53h, 37h, 4Ah, 4Eh);
// `keypad` marks the keypad's Enter (1Ch) and slash (35h), and the separate cursor block is
// given as the keypad key it duplicates with `cursor_block` set, so that Num Lock leaves it
// alone. Returns nothing for combinations the BIOS drops (e.g. keypad 5 without Num Lock).
std::optional<BiosKey> TranslatePcKey(std::uint8_t make, KeyModifiers mods, bool keypad = false,
                                      bool cursor_block = false);

}  // namespace host
