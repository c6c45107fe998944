/*
 * Calls the reset of one display, magazine or player module after another, so a new run does not
 * inherit values from an earlier one.
 */
#include "display/beat_icon.h"
#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/palette.h"
#include "display/rain.h"
#include "magazine/article_pager.h"
#include "magazine/content.h"
#include "magazine/elite_case.h"
#include "magazine/hot_key_hook.h"
#include "magazine/keyboard_input.h"
#include "magazine/menu.h"
#include "magazine/mouse_input.h"
#include "player/api/player.h"
#include "shell/hot_keys.h"
#include "shell/startup.h"

namespace shell {

void ResetProgramState() {
  display::ResetGlyphs();
  display::ResetPageBuffer();
  display::ResetPalette();
  display::ResetBeatIcon();
  display::ResetRain();
  magazine::ResetContent();
  magazine::ResetKeyboard();
  magazine::ResetMouse();
  magazine::ResetMenu();
  magazine::ResetArticlePager();
  // Gives the magazine code a pointer to the shell's handler, so it can call the handler without
  // including a shell header.
  magazine::SetHotKeyHandler(&HandleHotKeys);
  player::ResetPlayer();
  magazine::EliteFlag = 0;
}

}  // namespace shell
