/*
 * Turns a host key into what Window::OnKey passes to TranslatePcKey: a make code with its flags,
 * and the modifier state. Letters, digits and F1 to F10 are worked out from their place in SDL's
 * numbering, and the remaining keys go through a switch. A key with no entry gives nullopt, and
 * OnKey then pushes no BIOS key for it.
 */
#include "host/sdl/sdl_keys.h"

namespace host {

std::optional<PcKey> PcKeyFor(SDL_Scancode scancode) {
  // Letters in SDL order a..z.
  static constexpr std::uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // A gives index 0 and Z gives 25, so this range check keeps the lookup inside the table.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return PcKey{kLetters[scancode - SDL_SCANCODE_A]};
  }
  // SDL orders the digit row 1..9, 0 like the PC.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    // 1 gives 0x02; 0 comes tenth in the row and gives 0x02 + 9 = 0x0B.
    return PcKey{static_cast<std::uint8_t>(0x02 + (scancode - SDL_SCANCODE_1))};
  }
  // F10 gives 0x3B + 9 = 0x44. F11 and F12 stay out because their set-1 codes do not follow on
  // from it; they end in the default case.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return PcKey{static_cast<std::uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1))};
  }
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
      return PcKey{0x1C};
    case SDL_SCANCODE_ESCAPE:
      return PcKey{0x01};
    case SDL_SCANCODE_BACKSPACE:
      return PcKey{0x0E};
    case SDL_SCANCODE_TAB:
      return PcKey{0x0F};
    case SDL_SCANCODE_SPACE:
      return PcKey{0x39};
    case SDL_SCANCODE_MINUS:
      return PcKey{0x0C};
    case SDL_SCANCODE_EQUALS:
      return PcKey{0x0D};
    case SDL_SCANCODE_LEFTBRACKET:
      return PcKey{0x1A};
    case SDL_SCANCODE_RIGHTBRACKET:
      return PcKey{0x1B};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return PcKey{0x2B};
    case SDL_SCANCODE_SEMICOLON:
      return PcKey{0x27};
    case SDL_SCANCODE_APOSTROPHE:
      return PcKey{0x28};
    case SDL_SCANCODE_GRAVE:
      return PcKey{0x29};
    case SDL_SCANCODE_COMMA:
      return PcKey{0x33};
    case SDL_SCANCODE_PERIOD:
      return PcKey{0x34};
    case SDL_SCANCODE_SLASH:
      return PcKey{0x35};
    // The cursor block shares its make codes with the keypad: Home and keypad 7 are both 0x47, and
    // only the third field tells them apart.
    case SDL_SCANCODE_HOME:
      return PcKey{0x47, false, true};
    case SDL_SCANCODE_UP:
      return PcKey{0x48, false, true};
    case SDL_SCANCODE_PAGEUP:
      return PcKey{0x49, false, true};
    case SDL_SCANCODE_LEFT:
      return PcKey{0x4B, false, true};
    case SDL_SCANCODE_RIGHT:
      return PcKey{0x4D, false, true};
    case SDL_SCANCODE_END:
      return PcKey{0x4F, false, true};
    case SDL_SCANCODE_DOWN:
      return PcKey{0x50, false, true};
    case SDL_SCANCODE_PAGEDOWN:
      return PcKey{0x51, false, true};
    case SDL_SCANCODE_INSERT:
      return PcKey{0x52, false, true};
    case SDL_SCANCODE_DELETE:
      return PcKey{0x53, false, true};
    case SDL_SCANCODE_KP_7:
      return PcKey{0x47};
    case SDL_SCANCODE_KP_8:
      return PcKey{0x48};
    case SDL_SCANCODE_KP_9:
      return PcKey{0x49};
    case SDL_SCANCODE_KP_MINUS:
      return PcKey{0x4A};
    case SDL_SCANCODE_KP_4:
      return PcKey{0x4B};
    case SDL_SCANCODE_KP_5:
      return PcKey{0x4C};
    case SDL_SCANCODE_KP_6:
      return PcKey{0x4D};
    case SDL_SCANCODE_KP_PLUS:
      return PcKey{0x4E};
    case SDL_SCANCODE_KP_1:
      return PcKey{0x4F};
    case SDL_SCANCODE_KP_2:
      return PcKey{0x50};
    case SDL_SCANCODE_KP_3:
      return PcKey{0x51};
    case SDL_SCANCODE_KP_0:
      return PcKey{0x52};
    case SDL_SCANCODE_KP_PERIOD:
      return PcKey{0x53};
    case SDL_SCANCODE_KP_MULTIPLY:
      return PcKey{0x37};
    // Keypad divide and Enter reuse the codes of slash and Return, so the second field marks them
    // as keypad keys.
    case SDL_SCANCODE_KP_DIVIDE:
      return PcKey{0x35, true};
    case SDL_SCANCODE_KP_ENTER:
      return PcKey{0x1C, true};
    // Shift, Ctrl and Alt land here too: they count only through ModifiersFor.
    default:
      return std::nullopt;
  }
}

KeyModifiers ModifiersFor(std::uint16_t sdl_mod) {
  KeyModifiers m;
  // Each of these masks joins the left and right bits, so either key of a pair is enough.
  m.shift = (sdl_mod & KMOD_SHIFT) != 0;
  m.ctrl = (sdl_mod & KMOD_CTRL) != 0;
  m.alt = (sdl_mod & KMOD_ALT) != 0;
  // The two locks report whether the lock is on, not whether its key is held down.
  m.caps_lock = (sdl_mod & KMOD_CAPS) != 0;
  m.num_lock = (sdl_mod & KMOD_NUM) != 0;
  return m;
}

}  // namespace host
