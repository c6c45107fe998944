#include "display/page_buffer.h"

#include "display/vga_access.h"

namespace display {

pc::FarPtr BackBuffer{};

namespace {
constexpr int kPageLastClearedLine = 334;

// Columns first..last of every line the page area clears (95..334).
void ClearColumns(std::uint16_t first, std::uint16_t last) {
  for (int line = kPageFirstLine; line <= kPageLastClearedLine; ++line) {
    const pc::FarPtr row = pc::Offset(BackBuffer, static_cast<std::uint16_t>(line * kStride));
    for (std::uint16_t x = first; x <= last; ++x) pc::Poke8(pc::Offset(row, x), 0);
  }
}
}  // namespace

void ShowPage() {
  SetMapMask(1);
  CopyBytes(pc::Offset(kScreen, kPageAreaOffset), pc::Offset(BackBuffer, kPageAreaOffset),
            kShownBytes);
}

void ClearPage(pc::FarPtr target) {
  SetMapMask(1);
  WaitFrame();
  // The player's interrupt waits for the fill.
  pc::Cli();
  FillBytes(pc::Offset(target, kPageAreaOffset), 0, kClearedBytes);
  pc::Sti();
}

// Both scrolls move the page area as one run of bytes. The two columns that leave at the edge
// are cleared first, so nothing is carried across to the neighbouring line, and so is the one
// next to them: the slides move the page 74 to 78 columns, which would leave the outgoing
// pair's outermost text in the incoming one. To the left, column 0 is cleared too although
// page text never stands there: the back slides draw there, and the tall glyphs of row 11
// leave it set in lines 310..318, which the run moves into line 309.
void ScrollPageLeft() {
  ClearColumns(0, 2);
  const pc::FarPtr area = pc::Offset(BackBuffer, kPageAreaOffset);
  for (std::uint16_t i = 0; i < kShownBytes; ++i) {
    pc::Poke8(pc::Offset(area, i), pc::Peek8(pc::Offset(area, static_cast<std::uint16_t>(i + 2))));
  }
}

// A back slide therefore brings in right-hand characters up to column 78 (the 37th of an
// article row); a full redraw or a forward slide shows the 38th in column 79.
void ScrollPageRight() {
  ClearColumns(77, 79);
  const pc::FarPtr area = pc::Offset(BackBuffer, kPageAreaOffset - 2);
  for (std::uint16_t i = kShownBytes; i > 0; --i) {
    pc::Poke8(pc::Offset(area, static_cast<std::uint16_t>(i + 1)),
              pc::Peek8(pc::Offset(area, static_cast<std::uint16_t>(i - 1))));
  }
}

void ClosingWipe() {
  SetMapMask(0xFF);
  for (int i = 0; i <= 100; ++i) {
    for (int j = 0; j <= 1280; ++j) {
      const int down = 320 * i + 2 * j;
      if (down < kPlaneBytes) pc::Poke8(pc::Offset(kScreen, static_cast<std::uint16_t>(down)), 0);
    }
    for (int j = 0; j <= 1280; ++j) {
      const int up = 32001 - 320 * i - 2 * j;
      if (up >= 0 && up < kPlaneBytes) {
        pc::Poke8(pc::Offset(kScreen, static_cast<std::uint16_t>(up)), 0);
      }
    }
  }
}

void ResetPageBuffer() {
  BackBuffer = pc::FarPtr{};
}

}  // namespace display
