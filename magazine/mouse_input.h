// The mouse, polled through the driver's INT 33h services, and the program's own pointer: a
// 16x16 image OR-ed into all four planes, with the screen under it saved and restored.
#pragma once

#include <array>
#include <cstdint>

namespace magazine {

// 1 when the driver answered the reset and the mouse is not switched off.
extern std::uint8_t MousePresent;
extern std::uint16_t MouseX;  // 0..632
extern std::uint16_t MouseY;  // 95..315
// 0FFh left button down (whatever the right one does), 1 right button alone, 0 none.
extern std::uint8_t MouseButton;
// One byte per row, bit 7 leftmost. The arrow at reset; rows 0..14 follow the music later.
extern std::array<std::uint8_t, 16> PointerShape;

// Resets the driver (MousePresent from its answer) and sets the arrow image.
void MouseReset();
// Position and buttons; only with a mouse.
void MouseRead();
void MouseSetPos(std::uint16_t x, std::uint16_t y);
void MouseSetColumns(std::uint16_t min, std::uint16_t max);
void MouseSetRows(std::uint16_t min, std::uint16_t max);

// The pointer operations do nothing without a mouse.
// Restore at the old position, read, save at the new one and draw the pointer there.
void MouseUpdate();
// Restore at the old position, read, save at the new one: no pointer left on screen.
void MouseHide();
// Read and save at the new position, restoring nothing (after the screen under a hidden
// pointer has changed).
void MouseSave();

void ResetMouse();

}  // namespace magazine
