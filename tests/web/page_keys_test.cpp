// The page's key codes give the same PC keys as the window's SDL scan codes, key for key.
#include "host/web/page_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "host/sdl/sdl_keys.h"

namespace host {
namespace {

// Both lookups are compared with each other, not with fixed values: this shows that the two tables
// agree, while a mistake made alike in both would pass.
TEST(PageKeysTest, EveryKeyAsTheWindowHasIt) {
  struct Pair {
    // Not owned: the string must outlive the loop over `pairs` at the end of the test.
    const char* code;
    SDL_Scancode sdl;
  };
  std::vector<Pair> pairs = {
      {"Escape", SDL_SCANCODE_ESCAPE},
      {"Minus", SDL_SCANCODE_MINUS},
      {"Equal", SDL_SCANCODE_EQUALS},
      {"Backspace", SDL_SCANCODE_BACKSPACE},
      {"Tab", SDL_SCANCODE_TAB},
      {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
      {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
      {"Enter", SDL_SCANCODE_RETURN},
      {"Semicolon", SDL_SCANCODE_SEMICOLON},
      {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Backquote", SDL_SCANCODE_GRAVE},
      {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"Comma", SDL_SCANCODE_COMMA},
      {"Period", SDL_SCANCODE_PERIOD},
      {"Slash", SDL_SCANCODE_SLASH},
      {"Space", SDL_SCANCODE_SPACE},
      {"Home", SDL_SCANCODE_HOME},
      {"ArrowUp", SDL_SCANCODE_UP},
      {"PageUp", SDL_SCANCODE_PAGEUP},
      {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowRight", SDL_SCANCODE_RIGHT},
      {"End", SDL_SCANCODE_END},
      {"ArrowDown", SDL_SCANCODE_DOWN},
      {"PageDown", SDL_SCANCODE_PAGEDOWN},
      {"Insert", SDL_SCANCODE_INSERT},
      {"Delete", SDL_SCANCODE_DELETE},
      {"Numpad0", SDL_SCANCODE_KP_0},
      {"Numpad1", SDL_SCANCODE_KP_1},
      {"Numpad2", SDL_SCANCODE_KP_2},
      {"Numpad3", SDL_SCANCODE_KP_3},
      {"Numpad4", SDL_SCANCODE_KP_4},
      {"Numpad5", SDL_SCANCODE_KP_5},
      {"Numpad6", SDL_SCANCODE_KP_6},
      {"Numpad7", SDL_SCANCODE_KP_7},
      {"Numpad8", SDL_SCANCODE_KP_8},
      {"Numpad9", SDL_SCANCODE_KP_9},
      {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
      {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
      {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
      {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
  };
  for (int i = 0; i < 26; ++i) {
    // Static storage keeps the names alive after each pass, since `pairs` holds only their c_str()
    // pointers. Each slot is assigned before its pointer is taken and not changed again during the
    // loop; a plain local string would leave dangling pointers.
    static std::string names[26];
    names[i] = std::string("Key") + static_cast<char>('A' + i);
    // SDL numbers the letters consecutively, so i = 2 pairs "KeyC" with SDL_SCANCODE_C.
    pairs.push_back({names[i].c_str(), static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)});
  }
  // The order follows SDL, where 0 comes after 9: i = 9 must pair "Digit0" with SDL_SCANCODE_0.
  // Starting the list at "Digit0" would shift every pair.
  const char* digits[10] = {"Digit1", "Digit2", "Digit3", "Digit4", "Digit5",
                            "Digit6", "Digit7", "Digit8", "Digit9", "Digit0"};
  const char* functions[10] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
  for (int i = 0; i < 10; ++i) {
    pairs.push_back({digits[i], static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i)});
    pairs.push_back({functions[i], static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i)});
  }
  for (const Pair& p : pairs) {
    const std::optional<PcKey> page = PcKeyForCode(p.code);
    const std::optional<PcKey> window = PcKeyFor(p.sdl);
    // Both must hold a value before they are dereferenced below; this also keeps a key missing
    // from both tables from counting as agreement.
    ASSERT_TRUE(page.has_value()) << p.code;
    ASSERT_TRUE(window.has_value()) << p.code;
    EXPECT_EQ(page->make, window->make) << p.code;
    EXPECT_EQ(page->keypad, window->keypad) << p.code;
    EXPECT_EQ(page->cursor_block, window->cursor_block) << p.code;
  }
}

TEST(PageKeysTest, KeysThePcHasNotTypeNothing) {
  // Besides keys without a PC counterpart, the list has near misses: a bare prefix ("Key",
  // "Digit"), one character too many ("KeyAB", "Digit10", "F1x"), a number out of range ("F0") and
  // the empty string.
  for (const char* code : {"F11", "F12", "F0", "F1x", "Key", "KeyAB", "Digit", "Digit10",
                           "ShiftLeft", "MetaLeft", "IntlRo", ""}) {
    EXPECT_FALSE(PcKeyForCode(code).has_value()) << code;
  }
}

TEST(PageKeysTest, ModifierBitsAsTheShiftStateAtThePress) {
  // Two bits are set together to show that they are decoded independently and do not spill into
  // the other three flags.
  const KeyModifiers shifted = ModifiersForPage(kPageShift | kPageNumLock);
  EXPECT_TRUE(shifted.shift && shifted.num_lock);
  EXPECT_FALSE(shifted.ctrl || shifted.alt || shifted.caps_lock);
  // Dereferenced unchecked; the first test covers that "KeyA" has an entry.
  const PcKey a = *PcKeyForCode("KeyA");
  // The scan code stays 1Eh throughout and only the character changes: Shift or Caps Lock alone is
  // enough to turn 'a' into 'A'.
  EXPECT_EQ(TranslatePcKey(a.make, ModifiersForPage(0)), (BiosKey{0x1E, 'a'}));
  EXPECT_EQ(TranslatePcKey(a.make, ModifiersForPage(kPageShift)), (BiosKey{0x1E, 'A'}));
  EXPECT_EQ(TranslatePcKey(a.make, ModifiersForPage(kPageCapsLock)), (BiosKey{0x1E, 'A'}));
}

}  // namespace
}  // namespace host
