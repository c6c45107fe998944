// The back buffer in which pages are composed (plane 0 content, lines 95..334 used) and its
// operations: copy to the screen, clear, scroll by two byte columns; and the closing wipe.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace display {

inline constexpr std::uint16_t kBackBufferBytes = 32000;
inline constexpr std::uint16_t kPageAreaOffset = 7600;  // line 95
inline constexpr std::uint16_t kShownBytes = 17200;     // lines 95..309
inline constexpr std::uint16_t kClearedBytes = 19200;   // lines 95..334
inline constexpr int kPageFirstLine = 95;
inline constexpr int kPageLastShownLine = 309;

// The 32,000-byte heap block the shell allocates at start-up.
extern pc::FarPtr BackBuffer;

// Lines 95..309 of the back buffer to plane 0 of the screen.
void ShowPage();
// One frame, then plane 0 of lines 95..334 of `target` (BackBuffer or the screen) cleared.
void ClearPage(pc::FarPtr target);
// Every line 95..309 of the back buffer moved 16 pixels left (columns 0 and 1 drop out,
// 78 and 79 become blank) or right (78 and 79 drop out, 0 and 1 become blank). Column 2 (left)
// or 77 (right) is dropped as well; no byte is ever carried across to the neighbouring line.
void ScrollPageLeft();
void ScrollPageRight();
// Zeros every byte of all four planes, in two interleaved bands from top and bottom.
void ClosingWipe();

void ResetPageBuffer();

}  // namespace display
