/*
 * Checks the translation of three kinds of input into a BIOS key, a pair of scan code and
 * character: a key's name, a PC make code with its shift states, and a printable character. The
 * first two tests walk tables of inputs and expected pairs. The last one sends what
 * KeyForCharacter returns back through TranslatePcKey, so those two functions must also agree with
 * each other.
 */
#include "host/bios_key.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

TEST(BiosKeyTest, ScriptNamesGiveTheBiosCodes) {
  struct Case {
    const char* name;
    BiosKey key;
  };
  // The character tells apart keys that share a scan code: Up and KP8 are both 48h, with
  // characters 0 and '8'. A one-letter name stands for that very character, so e and E differ.
  // Function keys count up from 3Bh, which puts F10 at 3Bh + 9 = 44h.
  const std::vector<Case> cases = {
      {"Up", {0x48, 0}},
      {"Down", {0x50, 0}},
      {"Left", {0x4B, 0}},
      {"Right", {0x4D, 0}},
      {"Enter", {0x1C, 0x0D}},
      {"Esc", {0x01, 0x1B}},
      {"F1", {0x3B, 0}},
      {"F3", {0x3D, 0}},
      {"F10", {0x44, 0}},
      {"1", {0x02, '1'}},
      {"4", {0x05, '4'}},
      {"0", {0x0B, '0'}},
      {"F", {0x21, 'F'}},
      {"e", {0x12, 'e'}},
      {"E", {0x12, 'E'}},
      {"z", {0x2C, 'z'}},
      {"?", {0x35, '?'}},
      {"Space", {0x39, ' '}},
      {"Hash", {0x04, '#'}},
      {"KP8", {0x48, '8'}},
      {"KP2", {0x50, '2'}},
      {"KP0", {0x52, '0'}},
      {"PgDn", {0x51, 0}},
      {"Tab", {0x0F, 0x09}},
      {"Backspace", {0x0E, 0x08}},
      // Longer names in any case, and the usual other names.
      {"up", {0x48, 0}},
      {"ENTER", {0x1C, 0x0D}},
      {"Return", {0x1C, 0x0D}},
      {"escape", {0x01, 0x1B}},
      {"ESC", {0x01, 0x1B}},
      {"f2", {0x3C, 0}},
      {"PageUp", {0x49, 0}},
      {"pagedown", {0x51, 0}},
      {"Insert", {0x52, 0}},
      {"delete", {0x53, 0}},
      {"kp5", {0x4C, '5'}},
      {"spacebar", {0x39, ' '}},
      {"bs", {0x0E, 0x08}},
  };
  for (const Case& c : cases) {
    const auto key = KeyForName(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(*key, c.key) << c.name;
  }
  // A name must match as a whole: f01 fails for its leading zero, KP for its lacking digit, Enterr
  // for one letter too many. A single character counts only if it is printable, which rules out
  // 01h and 7Fh.
  for (const char* bad : {"", "F11", "f01", "KP", "KPx", "ab", "\x7f", "\x01", "Enterr"}) {
    EXPECT_FALSE(KeyForName(bad).has_value()) << bad;
  }
}

TEST(BiosKeyTest, PhysicalKeysFollowTheShiftStates) {
  KeyModifiers none;
  KeyModifiers shift;
  shift.shift = true;
  KeyModifiers ctrl;
  ctrl.ctrl = true;
  KeyModifiers alt;
  alt.alt = true;
  KeyModifiers caps;
  caps.caps_lock = true;
  // Starts as a copy of caps, so both states are set: for letters they cancel out, and make code
  // 12h gives 'e' again.
  KeyModifiers caps_shift = caps;
  caps_shift.shift = true;
  KeyModifiers num;
  num.num_lock = true;
  KeyModifiers num_shift = num;
  num_shift.shift = true;

  struct Case {
    const char* what;
    std::uint8_t make;
    KeyModifiers mods;
    // Marks the keypad's Enter and slash, which share make codes 1Ch and 35h with keys of the main
    // block. The keypad's digits are given without it.
    bool keypad;
    // Separates the cursor keys from the keypad digits with the same make codes: with Num Lock on,
    // 48h is '8' when this is false and plain Up when it is true.
    bool cursor_block;
    std::optional<BiosKey> expected;
  };
  // Shift states move the scan code of function keys by a fixed distance: shift F2 is 3Ch + 19h =
  // 55h, ctrl F3 is 3Dh + 23h = 60h, alt F10 is 44h + 2Dh = 71h. An expected nullopt means that
  // the combination yields no key at all, as for ctrl 3.
  const std::vector<Case> cases = {
      {"e", 0x12, none, false, false, BiosKey{0x12, 'e'}},
      {"shift e", 0x12, shift, false, false, BiosKey{0x12, 'E'}},
      {"caps e", 0x12, caps, false, false, BiosKey{0x12, 'E'}},
      {"caps shift e", 0x12, caps_shift, false, false, BiosKey{0x12, 'e'}},
      {"caps 2", 0x03, caps, false, false, BiosKey{0x03, '2'}},
      {"shift 2", 0x03, shift, false, false, BiosKey{0x03, '@'}},
      {"ctrl c", 0x2E, ctrl, false, false, BiosKey{0x2E, 0x03}},
      {"alt x", 0x2D, alt, false, false, BiosKey{0x2D, 0}},
      {"alt 1", 0x02, alt, false, false, BiosKey{0x78, 0}},
      {"ctrl 3", 0x04, ctrl, false, false, std::nullopt},
      {"F1", 0x3B, none, false, false, BiosKey{0x3B, 0}},
      {"shift F2", 0x3C, shift, false, false, BiosKey{0x55, 0}},
      {"ctrl F3", 0x3D, ctrl, false, false, BiosKey{0x60, 0}},
      {"alt F10", 0x44, alt, false, false, BiosKey{0x71, 0}},
      {"Esc", 0x01, shift, false, false, BiosKey{0x01, 0x1B}},
      {"Enter", 0x1C, none, false, false, BiosKey{0x1C, 0x0D}},
      {"ctrl Enter", 0x1C, ctrl, false, false, BiosKey{0x1C, 0x0A}},
      {"keypad Enter", 0x1C, none, true, false, BiosKey{0x1C, 0x0D}},
      {"keypad 8, Num Lock on", 0x48, num, false, false, BiosKey{0x48, '8'}},
      {"keypad 2, Num Lock on", 0x50, num, false, false, BiosKey{0x50, '2'}},
      {"keypad 8, Num Lock off", 0x48, none, false, false, BiosKey{0x48, 0}},
      {"shift keypad 8, Num Lock on", 0x48, num_shift, false, false, BiosKey{0x48, 0}},
      {"shift keypad 8, Num Lock off", 0x48, shift, false, false, BiosKey{0x48, '8'}},
      {"keypad 5, Num Lock off", 0x4C, none, false, false, std::nullopt},
      {"keypad point, Num Lock on", 0x53, num, false, false, BiosKey{0x53, '.'}},
      {"cursor Up, Num Lock on", 0x48, num, false, true, BiosKey{0x48, 0}},
      {"ctrl cursor Left", 0x4B, ctrl, false, true, BiosKey{0x73, 0}},
      {"keypad minus", 0x4A, none, false, false, BiosKey{0x4A, '-'}},
      {"keypad slash", 0x35, num, true, false, BiosKey{0x35, '/'}},
      {"unknown make", 0x60, none, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslatePcKey(c.make, c.mods, c.keypad, c.cursor_block), c.expected) << c.what;
  }
}

TEST(BiosKeyTest, EveryPrintableCharacterHasAKeyThatTypesIt) {
  for (char c = ' '; c < 0x7F; ++c) {
    const auto key = KeyForCharacter(c);
    ASSERT_TRUE(key.has_value()) << c;
    EXPECT_EQ(key->character, static_cast<std::uint8_t>(c));
    KeyModifiers mods;
    // The right side runs while shift is still off, so shift is set only if the plain key gives
    // something else. For 'E', 12h alone gives 'e', shift goes on, and the next line must then get
    // 'E'.
    mods.shift = TranslatePcKey(key->scan, mods) != key;
    EXPECT_EQ(TranslatePcKey(key->scan, mods), key) << c;
  }
}

}  // namespace
}  // namespace host
