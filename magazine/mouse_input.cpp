/*
 * Polls the mouse driver through INT 33h and shows a pointer by writing an image over the planar
 * screen in software. Saving records the screen words together with the byte offset and shift they
 * were taken at, and drawing and restoring work from that record, not from the current position. A
 * move therefore runs restore, read, save, draw; saving before restoring would lose the old
 * background and leave a pointer behind.
 */
#include "magazine/mouse_input.h"

#include "display/vga_access.h"
#include "platform/pc.h"

namespace magazine {

std::uint8_t MousePresent = 0;
std::uint16_t MouseX = 0;
std::uint16_t MouseY = 0;
std::uint8_t MouseButton = 0;
std::array<std::uint8_t, 16> PointerShape{};

namespace {
constexpr std::array<std::uint8_t, 16> kArrow = {0x80, 0x80, 0xC0, 0xC0, 0xE0, 0xE0, 0xF0, 0xF0,
                                                 0xF8, 0xF8, 0xFC, 0xFC, 0xFE, 0xFE, 0xFF, 0x00};
constexpr int kRows = 16;

// The screen under the pointer: plane 3, 2, 1, 0, one word per row (first byte low).
std::array<std::array<std::uint16_t, kRows>, 4> PointerSave{};
// Byte offset and shift of the position PointerSave was taken at.
std::uint16_t g_saved_offset = 0;
std::uint8_t g_saved_shift = 0;

std::uint8_t PlaneOfSlot(int slot) {
  return static_cast<std::uint8_t>(3 - slot);
}

pc::FarPtr RowAt(std::uint16_t offset, int row) {
  return pc::Offset(display::kScreen, static_cast<std::uint16_t>(offset + row * 80));
}

void CallDriver(pc::Regs& r) {
  pc::Int(0x33, r);
}

// A driver function that takes two values in CX and DX and returns nothing the program uses.
void CallDriver(std::uint16_t function, std::uint16_t cx, std::uint16_t dx) {
  pc::Regs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  CallDriver(r);
}

void SaveUnder() {
  // With 80 bytes to a row, x 100 and y 95 give byte offset 7612 and shift 4.
  g_saved_offset = static_cast<std::uint16_t>(MouseY * 80 + MouseX / 8);
  g_saved_shift = static_cast<std::uint8_t>(MouseX % 8);
  for (int slot = 0; slot < 4; ++slot) {
    display::SetReadMap(PlaneOfSlot(slot));
    for (int row = 0; row < kRows; ++row) {
      PointerSave[slot][row] = pc::Peek16(RowAt(g_saved_offset, row));
    }
  }
}

void RestoreUnder() {
  for (int slot = 0; slot < 4; ++slot) {
    display::SetMapMask(static_cast<std::uint8_t>(1 << PlaneOfSlot(slot)));
    for (int row = 0; row < kRows; ++row) {
      pc::Poke16(RowAt(g_saved_offset, row), PointerSave[slot][row]);
    }
  }
}

void DrawPointer() {
  for (int slot = 0; slot < 4; ++slot) {
    display::SetMapMask(static_cast<std::uint8_t>(1 << PlaneOfSlot(slot)));
    for (int row = 0; row < kRows; ++row) {
      // Shape byte C0h at shift 3 becomes 1800h, so 18h lands in the first byte and 00h in the
      // second. The shift is at most 7, so two bytes hold the whole row.
      const std::uint16_t bits =
          static_cast<std::uint16_t>((PointerShape[row] << 8) >> g_saved_shift);
      // High byte to the row's first byte, low byte to the second.
      const std::uint16_t word = static_cast<std::uint16_t>((bits >> 8) | ((bits & 0xFF) << 8));
      // Built from the saved word, so SaveUnder must have run at this position first.
      pc::Poke16(RowAt(g_saved_offset, row),
                 static_cast<std::uint16_t>(word | PointerSave[slot][row]));
    }
  }
}
}  // namespace

void MouseReset() {
  pc::Regs r;
  r.ax = 0x0000;
  CallDriver(r);
  MousePresent = r.ax != 0 ? 1 : 0;
  PointerShape = kArrow;
}

void MouseRead() {
  if (MousePresent != 1) return;
  pc::Regs r;
  r.ax = 0x0003;
  CallDriver(r);
  MouseX = r.cx;
  MouseY = r.dx;
  if ((r.bx & 1) != 0) {
    MouseButton = 0xFF;
  } else if ((r.bx & 2) != 0) {
    MouseButton = 1;
  } else {
    MouseButton = 0;
  }
}

void MouseSetPos(std::uint16_t x, std::uint16_t y) {
  CallDriver(0x0004, x, y);
}

void MouseSetColumns(std::uint16_t min, std::uint16_t max) {
  if (MousePresent == 0) return;
  CallDriver(0x0007, min, max);
}

void MouseSetRows(std::uint16_t min, std::uint16_t max) {
  if (MousePresent == 0) return;
  CallDriver(0x0008, min, max);
}

void MouseUpdate() {
  if (MousePresent != 1) return;
  display::SetGraphicsMode(0);
  RestoreUnder();
  MouseRead();
  SaveUnder();
  DrawPointer();
}

// The second restore writes back what was just saved, so the picture stays as it was, while the
// record now belongs to the new position for the next MouseUpdate to restore.
void MouseHide() {
  if (MousePresent != 1) return;
  display::SetGraphicsMode(0);
  RestoreUnder();
  MouseRead();
  SaveUnder();
  RestoreUnder();
}

// Without this after a redraw, the next restore would put stale words over the new picture.
void MouseSave() {
  if (MousePresent != 1) return;
  display::SetGraphicsMode(0);
  MouseRead();
  SaveUnder();
}

void ResetMouse() {
  MousePresent = 0;
  MouseX = 0;
  MouseY = 0;
  MouseButton = 0;
  PointerShape = kArrow;
  for (auto& plane : PointerSave) plane.fill(0);
  g_saved_offset = 0;
  g_saved_shift = 0;
}

}  // namespace magazine
