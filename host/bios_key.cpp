/*
 * Turns key presses and script key names into the scan code and character that INT 16h would
 * return, keeping no state: a result depends on the arguments and the constant tables alone.
 * TranslatePcKey sorts a make code through the keypad, the function keys, a few fixed keys and
 * last the main table, and the first match decides. KeyForCharacter searches the same main table
 * by character. KeyForName takes single characters to KeyForCharacter and looks up longer names
 * itself. An empty result means that no key press is to be reported.
 */
#include "host/bios_key.h"

#include <array>
#include <cctype>
#include <string>

namespace host {
namespace {

// Characters of the main block by make code: unshifted and shifted (0: no character).
struct MainKey {
  std::uint8_t make;
  char normal;
  char shifted;
};

// Letters stand here in lower case in `normal`, which the letter test and the Ctrl arithmetic in
// TranslatePcKey build on. The size must match the number of rows: a missing row would leave a
// zero-filled entry that matches make code 0.
constexpr std::array<MainKey, 47> kMainKeys{{
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},
}};

constexpr std::uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39,
                       kKeypadStar = 0x37, kKeypadMinus = 0x4A, kKeypadPlus = 0x4E, kF1 = 0x3B,
                       kF10 = 0x44;

// The result points into the constant table, so it stays valid; nullptr means the key is not in
// the main table.
const MainKey* FindMain(std::uint8_t make) {
  for (const MainKey& k : kMainKeys) {
    if (k.make == make) return &k;
  }
  return nullptr;
}

// The cast is needed because isalpha is undefined for negative values, which a plain char can
// hold.
bool IsLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Keypad keys 47h..53h: the digit or point they type with Num Lock, and the scan code Ctrl
// gives them (0: dropped).
struct KeypadKey {
  std::uint8_t make;
  char digit;
  std::uint8_t ctrl_scan;
};
// 4Ah and 4Eh are left out: minus and plus do not depend on Num Lock, so TranslatePcKey handles
// them in its switch.
constexpr std::array<KeypadKey, 11> kKeypad{{
    {0x47, '7', 0x77},
    {0x48, '8', 0x00},
    {0x49, '9', 0x84},
    {0x4B, '4', 0x73},
    {0x4C, '5', 0x00},
    {0x4D, '6', 0x74},
    {0x4F, '1', 0x75},
    {0x50, '2', 0x00},
    {0x51, '3', 0x76},
    {0x52, '0', 0x00},
    {0x53, '.', 0x00},
}};

// Alt is tested before Ctrl, and Ctrl before Num Lock. For 47h, Num Lock gives {47h, '7'}, Num
// Lock with Shift gives {47h, 0}, and Ctrl gives {77h, 0} whatever the other two are.
std::optional<BiosKey> TranslateKeypad(const KeypadKey& k, KeyModifiers mods, bool cursor_block) {
  if (mods.alt) return std::nullopt;
  if (mods.ctrl) {
    if (k.ctrl_scan == 0) return std::nullopt;
    return BiosKey{k.ctrl_scan, 0};
  }
  // Shift inverts Num Lock on the keypad, as on the real keyboard.
  const bool digits = !cursor_block && (mods.num_lock != mods.shift);
  if (digits) return BiosKey{k.make, static_cast<std::uint8_t>(k.digit)};
  if (k.make == 0x4C) return std::nullopt;  // keypad 5 has no cursor function
  return BiosKey{k.make, 0};
}

}  // namespace

std::optional<BiosKey> TranslatePcKey(std::uint8_t make, KeyModifiers mods, bool keypad,
                                      bool cursor_block) {
  if (keypad && make == kEnter)
    return BiosKey{kEnter, mods.ctrl ? std::uint8_t{0x0A} : std::uint8_t{0x0D}};
  // The main block's slash has the same make code, so this must come before the table lookup,
  // which would turn Shift+slash into '?'. On the keypad Shift changes nothing.
  if (keypad && make == 0x35)
    return mods.alt || mods.ctrl ? std::nullopt : std::optional{BiosKey{0x35, '/'}};
  // No main-block key shares these make codes, so they are matched without looking at `keypad`.
  for (const KeypadKey& k : kKeypad) {
    if (k.make == make) return TranslateKeypad(k, mods, cursor_block);
  }
  // Each modifier moves the ten keys to a scan code range of its own: Shift 54h..5Dh, Ctrl
  // 5Eh..67h, Alt 68h..71h. With several held, Alt wins over Ctrl and Ctrl over Shift. Ctrl+F3 has
  // i = 2 and gives 60h.
  if (make >= kF1 && make <= kF10) {
    const std::uint8_t i = make - kF1;
    if (mods.alt) return BiosKey{static_cast<std::uint8_t>(0x68 + i), 0};
    if (mods.ctrl) return BiosKey{static_cast<std::uint8_t>(0x5E + i), 0};
    if (mods.shift) return BiosKey{static_cast<std::uint8_t>(0x54 + i), 0};
    return BiosKey{make, 0};
  }
  // None of these keys is in kMainKeys, so each must be settled here. Esc and Space give the same
  // result under all modifiers.
  switch (make) {
    case kEsc:
      return BiosKey{kEsc, 0x1B};
    case kBackspace:
      if (mods.alt) return std::nullopt;
      return BiosKey{kBackspace, mods.ctrl ? std::uint8_t{0x7F} : std::uint8_t{0x08}};
    case kTab:
      if (mods.alt || mods.ctrl) return std::nullopt;
      // Shift+Tab keeps the scan code but has character 0, which is how a program tells it from
      // Tab.
      return BiosKey{kTab, mods.shift ? std::uint8_t{0} : std::uint8_t{0x09}};
    case kEnter:
      if (mods.alt) return std::nullopt;
      return BiosKey{kEnter, mods.ctrl ? std::uint8_t{0x0A} : std::uint8_t{0x0D}};
    case kSpace:
      return BiosKey{kSpace, 0x20};
    case kKeypadStar:
      return mods.alt || mods.ctrl ? std::nullopt : std::optional{BiosKey{kKeypadStar, '*'}};
    case kKeypadMinus:
      return mods.alt || mods.ctrl ? std::nullopt : std::optional{BiosKey{kKeypadMinus, '-'}};
    case kKeypadPlus:
      return mods.alt || mods.ctrl ? std::nullopt : std::optional{BiosKey{kKeypadPlus, '+'}};
    default:
      break;
  }
  const MainKey* key = FindMain(make);
  if (key == nullptr) return std::nullopt;
  const bool letter = IsLetter(key->normal);
  if (mods.alt) {
    if (letter) return BiosKey{make, 0};
    // The top row moves to 78h..83h: Alt+1 (02h) gives 78h and Alt+= (0Dh) gives 83h. Other
    // punctuation with Alt is dropped.
    if (make >= 0x02 && make <= 0x0D)
      return BiosKey{static_cast<std::uint8_t>(make - 0x02 + 0x78), 0};
    return std::nullopt;
  }
  if (mods.ctrl) {
    if (letter) {
      // Control codes count from '@' (40h): Ctrl+A is 41h - 40h = 01h, Ctrl+Z is 1Ah. Shift and
      // Caps Lock make no difference.
      return BiosKey{make, static_cast<std::uint8_t>(std::toupper(key->normal) - '@')};
    }
    // Of the other main keys, only these six have a Ctrl form. Ctrl+2 is a real key press with
    // character 0, told from a dropped one by the result being present.
    switch (key->normal) {
      case '[':
        return BiosKey{make, 0x1B};
      case '\\':
        return BiosKey{make, 0x1C};
      case ']':
        return BiosKey{make, 0x1D};
      case '6':
        return BiosKey{make, 0x1E};
      case '-':
        return BiosKey{make, 0x1F};
      case '2':
        return BiosKey{make, 0x00};
      default:
        return std::nullopt;
    }
  }
  // Caps Lock inverts Shift for letters only: with both on, A types 'a', while 1 with Caps Lock
  // alone still types '1'.
  const bool shifted = letter ? (mods.shift != mods.caps_lock) : mods.shift;
  return BiosKey{make, static_cast<std::uint8_t>(shifted ? key->shifted : key->normal)};
}

// Space needs its own test because it is not in the table. 'a' and 'A' share scan code 1Eh and
// differ in the character; control characters find nothing.
std::optional<BiosKey> KeyForCharacter(char c) {
  if (c == ' ') return BiosKey{kSpace, 0x20};
  for (const MainKey& k : kMainKeys) {
    if (k.normal == c) return BiosKey{k.make, static_cast<std::uint8_t>(c)};
    if (k.shifted == c) return BiosKey{k.make, static_cast<std::uint8_t>(c)};
  }
  return std::nullopt;
}

std::optional<BiosKey> KeyForName(std::string_view given) {
  // One character is that character (a and A are different keys); longer names are the same
  // in any case.
  if (given.size() == 1) {
    // A single blank is refused here; a script has to spell it "space". Bytes from 7Fh up fail the
    // test whether char is signed or not.
    if (given[0] > ' ' && given[0] < 0x7F) return KeyForCharacter(given[0]);
    return std::nullopt;
  }
  std::string name(given);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Named {
    std::string_view name;
    BiosKey key;
  };
  // The entries must be in lower case, since they are compared with the lowered name.
  static constexpr std::array<Named, 23> kNamed{{
      {"up", {0x48, 0}},         {"down", {0x50, 0}},          {"left", {0x4B, 0}},
      {"right", {0x4D, 0}},      {"enter", {0x1C, 0x0D}},      {"return", {0x1C, 0x0D}},
      {"esc", {0x01, 0x1B}},     {"escape", {0x01, 0x1B}},     {"home", {0x47, 0}},
      {"end", {0x4F, 0}},        {"pgup", {0x49, 0}},          {"pageup", {0x49, 0}},
      {"pgdn", {0x51, 0}},       {"pagedown", {0x51, 0}},      {"ins", {0x52, 0}},
      {"insert", {0x52, 0}},     {"del", {0x53, 0}},           {"delete", {0x53, 0}},
      {"tab", {0x0F, 0x09}},     {"backspace", {0x0E, 0x08}},  {"bs", {0x0E, 0x08}},
      {"space", {kSpace, 0x20}}, {"spacebar", {kSpace, 0x20}},
  }};
  for (const Named& n : kNamed) {
    if (n.name == name) return n.key;
  }
  if (name == "hash") return KeyForCharacter('#');
  // Longer names starting with f end here, found or not. An empty name is harmless: name[0] is
  // then the terminating zero, and the search ends with no key.
  if (name[0] == 'f') {
    const std::string digits = name.substr(1);
    // Two digits at most and no leading zero keep stoi from throwing and refuse "f01". "f10" gives
    // 3Bh + 10 - 1 = 44h; "f11" passes this test but fails the range below.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0' &&
        digits.size() <= 2) {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 10) return BiosKey{static_cast<std::uint8_t>(kF1 + n - 1), 0};
    }
    return std::nullopt;
  }
  // Gives what TranslateKeypad gives with Num Lock on: "kp5" becomes {4Ch, '5'}.
  if (name.size() == 3 && name.substr(0, 2) == "kp" && name[2] >= '0' && name[2] <= '9') {
    for (const KeypadKey& k : kKeypad) {
      if (k.digit == name[2]) return BiosKey{k.make, static_cast<std::uint8_t>(k.digit)};
    }
  }
  return std::nullopt;
}

}  // namespace host
