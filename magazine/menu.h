// The menu: a pair of menu pages in the page area with an inverted selection bar over the
// selectable rows, moved by the arrow keys and the pointer; page pairs slide in when the bar
// moves past either end.
#pragma once

#include <cstdint>

namespace magazine {

// Selected display slot of the shown pair: 1..11 left page, 12..22 right page (for a moment
// also below 1 or above 22, standing for slots of the previous or next pair).
extern std::int16_t MenuSel;
// Left page of the shown pair: 1, 3, 5, ...
extern std::uint16_t MenuPage;

// Runs until Enter (or a left click in the page area) or Esc; KeyChar then tells which.
// Returns the chosen slot, which is also the number of the article to open.
std::uint16_t RunMenu();
// Inverts the bar of display slot n (1..22) in plane 0 of the screen, then MouseSave.
void ToggleBar(int n);
// Display slot n of the shown pair can carry the bar.
bool Selectable(int n);

void ResetMenu();

}  // namespace magazine
