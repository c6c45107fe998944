// The keys that work in every frame of the menu and the pager (tunes, colour schemes) belong
// to the shell. The shell installs its handler here when it sets up its state, so the menu and
// the pager call it without depending on the shell.
#pragma once

namespace magazine {

using HotKeyHandler = void (*)();

void SetHotKeyHandler(HotKeyHandler handler);
// Runs the installed handler; with none installed the frame has no hot keys.
void RunHotKeys();

}  // namespace magazine
