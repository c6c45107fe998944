/*
 * Keeps one handler pointer; installing another replaces it, and a null pointer removes it.
 */
#include "magazine/hot_key_hook.h"

namespace magazine {

namespace {
HotKeyHandler g_handler = nullptr;
}  // namespace

void SetHotKeyHandler(HotKeyHandler handler) {
  g_handler = handler;
}

void RunHotKeys() {
  if (g_handler != nullptr) g_handler();
}

}  // namespace magazine
