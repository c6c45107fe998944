#include "display/page_buffer.h"

#include "display/vga_access.h"

namespace display {

pc::FarPtr BackBuffer{};

namespace {
constexpr int kPageLastClearedLine = 334;

// Columns a and b of every line the page area clears (95..334).
void ClearColumns(std::uint16_t a, std::uint16_t b) {
  for (int line = kPageFirstLine; line <= kPageLastClearedLine; ++line) {
    const pc::FarPtr row = pc::Offset(BackBuffer, static_cast<std::uint16_t>(line * kStride));
    pc::Poke8(pc::Offset(row, a), 0);
    pc::Poke8(pc::Offset(row, b), 0);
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

// Both scrolls move the page area as one run of bytes. Columns next to the edge the page
// leaves are cleared first, so the column that would carry a byte across to the neighbouring
// line is blank: the scroll drops three columns at that edge, and what the slides bring in
// ends exactly as a full redraw of the new pair would draw it.
void ScrollPageLeft() {
  ClearColumns(1, 2);
  const pc::FarPtr area = pc::Offset(BackBuffer, kPageAreaOffset);
  for (std::uint16_t i = 0; i < kShownBytes; ++i) {
    pc::Poke8(pc::Offset(area, i), pc::Peek8(pc::Offset(area, static_cast<std::uint16_t>(i + 2))));
  }
}

void ScrollPageRight() {
  ClearColumns(77, 78);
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
