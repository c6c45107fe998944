/*
 * Runs the article menu, which shows two pages of 11 rows side by side with an inverted bar on the
 * selected one. RunMenu draws the pair and then, once per frame, reads pointer and keys and hands
 * them to HandleMenuInput, which moves the bar or slides to another pair. Moves may leave MenuSel
 * outside 1..22 for a moment; that is the signal to turn the pair. Sideways moves travel as
 * special codes in KeyChar next to an up or down scan code.
 */
#include "magazine/menu.h"

#include "display/beat_icon.h"
#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/slides.h"
#include "display/vga_access.h"
#include "magazine/content.h"
#include "magazine/elite_case.h"
#include "magazine/hot_key_hook.h"
#include "magazine/keyboard_input.h"
#include "magazine/mouse_input.h"

namespace magazine {

std::int16_t MenuSel = 3;
std::uint16_t MenuPage = 1;

namespace {
// Codes the menu stores in KeyChar for sideways moves (with KeyScan 50h or 48h).
constexpr std::uint8_t kMoveRight = 0x27;  // 11 slots on
constexpr std::uint8_t kMoveLeft = 0x26;   // 11 slots back

constexpr int kFirstClickLine = 102;
constexpr int kLastClickLine = 308;

// With MenuPage 3, row 5 of the pair is slot 27. Values below 1 or above 22 reach into the
// neighbouring pages, which the moves rely on.
int MenuSlotOf(int n) {
  return (MenuPage - 1) * kPageRows + n;
}

const RowText& DisplayRow(int n) {
  return MenuSlotRow(MenuSlotOf(n));
}

// A next pair exists while the count of menu lines (not of filled pages) reaches past it.
bool NextPairExists() {
  // With 40 menu lines the quotient is 3, so page 1 has a next pair and page 3 has none.
  return MenuLineCount / kPageRows > MenuPage;
}

void DrawPair() {
  for (int k = 1; k <= kRowChars; ++k) display::DrawMenuColumn(k + 1, k, MenuPage);
  for (int k = 1; k <= kRowChars; ++k) display::DrawMenuColumn(k + 41, k, MenuPage + 1);
}

// Searches back from n for a selectable slot; stops at menu slot 0, before the first slot.
int PreviousSelectable(int n) {
  do {
    --n;
  } while (MenuSlotOf(n) > 0 && !Selectable(n));
  return n;
}

int NextSelectable(int n) {
  while (!Selectable(n)) ++n;
  return n;
}

bool InClickLines(std::uint16_t y) {
  return y >= kFirstClickLine && y <= kLastClickLine;
}

void HoverSelect() {
  const int c = MouseX / 320;
  const int r = (MouseY - 85) / 19;
  if (r < 1 || r > kPageRows) return;
  const int n = kPageRows * c + r;
  if (Selectable(n) && n != MenuSel) {
    // The bar is drawn by inverting, so the old one must be inverted back before MenuSel changes.
    ToggleBar(MenuSel);
    MenuSel = static_cast<std::int16_t>(n);
    ToggleBar(n);
  }
}

void MoveForward() {
  ToggleBar(MenuSel);
  int n = MenuSel + 1;
  if (KeyChar == kMoveRight) n += 10;
  // Together with the + 1 above this is 11 slots back: 15 becomes 4. On page 3, 5 becomes -6, and
  // that leads to TurnBack later in the same frame.
  if (KeyChar == kMoveLeft) n -= 12;
  if (MenuPage == 1 && n < 1) n = 1;
  n = NextSelectable(n);
  MenuSel = static_cast<std::int16_t>(n);
  ToggleBar(n);
}

void MoveBackward() {
  ToggleBar(MenuSel);
  // Starting from 1 takes the search to 0 or below, which turns the pair back when this is not the
  // first one.
  int n = KeyChar == kMoveLeft ? 1 : MenuSel;
  n = PreviousSelectable(n);
  // On the first pair there is nothing to turn back to, so the bar returns to the first selectable
  // slot.
  if (n == 0 && MenuPage == 1) n = NextSelectable(1);
  MenuSel = static_cast<std::int16_t>(n);
  ToggleBar(n);
}

// The first item of a freshly slid-in pair, past empty rows and headings at its top.
int FirstItemOfPair() {
  int n = 1;
  for (int i = 0; i < 5; ++i) {
    if (DisplayRow(n).BeginsWith(kEmptySlotMark)) ++n;
  }
  for (int i = 0; i < 3; ++i) {
    // A heading is skipped together with the blank row under it.
    if (DisplayRow(n).BeginsWith(kHeadingMark)) n += 2;
  }
  if (DisplayRow(n).BeginsWith(kEmptySlotMark)) ++n;
  if (DisplayRow(n).BeginsWith(kHeadingMark)) n += 2;
  return n;
}

void TurnForward() {
  MenuPage = static_cast<std::uint16_t>(MenuPage + 2);
  display::SlideMenuForward();
  const int n = FirstItemOfPair();
  MenuSel = static_cast<std::int16_t>(n);
  ToggleBar(n);
}

void TurnBack() {
  MenuPage = static_cast<std::uint16_t>(MenuPage - 2);
  display::SlideMenuBack();
  // The search steps down before it tests, so 23 makes slot 22 the first candidate.
  const int n = PreviousSelectable(23);
  MenuSel = static_cast<std::int16_t>(n);
  ToggleBar(n);
}

std::uint8_t UpperCase(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 0x20) : c;
}

// One frame of the menu after the key and the pointer have been read.
void HandleMenuInput(std::uint16_t last_x, std::uint16_t last_y) {
  if (MousePresent && (MouseX != last_x || MouseY != last_y) && InClickLines(MouseY)) {
    HoverSelect();
  }
  if (MousePresent && MouseX > 630 && NextPairExists()) {
    KeyScan = kScanDown;
    KeyChar = kMoveRight;
    MouseSetPos(617, MouseY);
  }
  if (MousePresent && MouseX < 2) {
    KeyScan = kScanUp;
    KeyChar = kMoveLeft;
    MouseSetPos(12, MouseY);
  }
  // Both sideways arrows are recast as a down move, so MoveForward handles them and picks the
  // direction from KeyChar.
  if (KeyScan == kScanRight) {
    KeyScan = kScanDown;
    KeyChar = kMoveRight;
  } else if (KeyScan == kScanLeft) {
    KeyScan = kScanDown;
    KeyChar = kMoveLeft;
  }
  // A pair without any selectable slot: turn back once more (the search ended below 1).
  if (MenuSel <= 0) {
    MenuSel = 0;
    // Forcing an up move lets TurnBack run in this same frame.
    if (MenuPage != 1) KeyScan = kScanUp;
  }
  if (KeyScan == kScanDown) MoveForward();
  RunHotKeys();
  if (KeyScan == kScanUp && MenuSel > 0) MoveBackward();
  // The turns are tested after the moves, because a move is what carries MenuSel past either end
  // of the pair.
  if (MenuSel >= 23 && KeyScan == kScanDown && NextPairExists()) TurnForward();
  if (MenuSel <= 0 && (KeyScan == kScanUp || KeyScan == kScanDown) && MenuPage != 1) TurnBack();
  // Without a next pair the selection stays on the last slot. The move has already removed the old
  // bar and drew none beyond 22, so the bar is drawn here.
  if (MenuSel > 22) {
    MenuSel = 22;
    ToggleBar(22);
  }
  if (UpperCase(KeyChar) == 'E') {
    EliteFlag = static_cast<std::uint8_t>(1 - EliteFlag);
    DrawEliteIndicator();
  }
}
}  // namespace

bool Selectable(int n) {
  const int s = MenuSlotOf(n);
  if (s < 1) return false;
  const RowText& row = MenuSlotRow(s);
  if (row.BeginsWith(kEmptySlotMark) || row.BeginsWith(kHeadingMark)) return false;
  // The blank row under a heading is no item.
  return !(s > 1 && MenuSlotRow(s - 1).BeginsWith(kHeadingMark));
}

void ToggleBar(int n) {
  // Numbers outside the pair draw nothing, so the moves can call this before the pair has turned.
  if (n >= 1 && n <= 22) {
    const int row = n <= kPageRows ? n : n - kPageRows;
    const int column = n <= kPageRows ? 2 : 42;
    display::SetMapMask(1);
    for (int line = display::RowLine(row); line <= display::RowLine(row) + 14; ++line) {
      for (int x = column; x < column + 37; ++x) {
        const pc::FarPtr at =
            pc::Offset(display::kScreen, static_cast<std::uint16_t>(line * 80 + x));
        // A second call on the same row restores the picture.
        pc::Poke8(at, static_cast<std::uint8_t>(~pc::Peek8(at)));
      }
    }
  }
  MouseSave();
}

// The page and selection persist between calls, so the menu reopens where it was left. KeyChar
// still holds Enter or Esc on return and tells the caller which one ended it.
std::uint16_t RunMenu() {
  MouseHide();
  display::ClearPage(display::BackBuffer);
  MouseRead();
  std::uint16_t last_x = MouseX;
  std::uint16_t last_y = MouseY;
  DrawPair();
  display::ShowPage();
  // The bar goes straight to the visible screen, so it has to follow ShowPage.
  ToggleBar(MenuSel);
  for (;;) {
    display::StepBeatIcon();
    MouseUpdate();
    if (MousePresent) {
      last_x = MouseX;
      last_y = MouseY;
    }
    display::WaitFrame();
    MouseHide();
    KeyChar = 0;
    KeyScan = 0;
    if (MouseButton == 0xFF && InClickLines(MouseY)) KeyChar = kCharEnter;
    if (KeyAvailable()) ReadKeyCode();  // a key overrides the click
    HandleMenuInput(last_x, last_y);
    if (KeyChar == kCharEnter || KeyChar == kCharEsc) break;
  }
  const int slot = MenuSlotOf(MenuSel);
  // Without a valid selection the result is 0, which is no slot number.
  return static_cast<std::uint16_t>(slot > 0 ? slot : 0);
}

void ResetMenu() {
  MenuSel = 3;
  MenuPage = 1;
}

}  // namespace magazine
