// The keys that work in both the menu and the pager: F1-F3 switch the tune, 1-4 the colours.
#pragma once

#include <cstdint>

namespace shell {

// Once per frame, with the pointer hidden, on the key of the frame.
void HandleHotKeys();
// Stops, frees, loads and starts tune n (1..3) afresh, then redraws the status line.
void SwitchTune(std::uint8_t n);

}  // namespace shell
