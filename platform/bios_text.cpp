// The video BIOS's text output: the cursor of each page in the BIOS data area (and, for the
// page on show, in the CRTC's cursor location registers) and the teletype, which writes a
// character at the cursor with the cell's own attribute and moves on, CR, LF, backspace and
// bell as control codes, scrolling the page up when a line feed passes the bottom row.
#include "platform/bios.h"
#include "platform/rom_font.h"
#include "platform/vga.h"

namespace platform {

namespace {
constexpr std::uint32_t kBda = 0x400;
constexpr std::uint32_t kTextBuffer = 0xB8000;
constexpr std::uint32_t kGlyphStride = 32;  // plane 2 bytes per character
constexpr std::uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kReturn = 0x0D;
}  // namespace

void Bios::LoadRomFont() {
  std::uint8_t* plane = vga_.Plane(2);
  for (std::uint32_t c = 0; c < 256; ++c) {
    for (std::uint32_t i = 0; i < kGlyphStride; ++i) {
      plane[c * kGlyphStride + i] = i < 16 ? kRomFont8x16[c * 16 + i] : 0;
    }
  }
}

std::uint32_t Bios::CellAddress(std::uint8_t page, int row, int column) {
  const std::uint32_t page_bytes = machine_.Read16(kBda + 0x4C);
  return kTextBuffer + ((page & 7) * page_bytes + (row * kTextColumns + column) * 2) % 0x8000;
}

void Bios::SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  page &= 7;
  machine_.Write16(kCursorPositions + 2 * page, static_cast<std::uint16_t>(row << 8 | column));
  if (page != machine_.Read8(kActivePage)) return;
  // The CRTC counts the cursor in cells from the start of video memory.
  const std::uint16_t cell = static_cast<std::uint16_t>(
      machine_.Read16(kBda + 0x4E) / 2 + row * machine_.Read16(kBda + 0x4A) + column);
  const std::uint16_t crtc = machine_.Read16(kBda + 0x63);
  machine_.Out16(crtc, static_cast<std::uint16_t>((cell & 0xFF00) | 0x0E));
  machine_.Out16(crtc, static_cast<std::uint16_t>((cell << 8) | 0x0F));
}

void Bios::ScrollUp(std::uint8_t page) {
  // The new bottom line takes the attribute found at the cursor, as the teletype does.
  const std::uint16_t at = machine_.Read16(kCursorPositions + 2 * (page & 7));
  const std::uint8_t attribute = machine_.Read8(CellAddress(page, at >> 8, at & 0xFF) + 1);
  for (int row = 1; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      machine_.Write16(CellAddress(page, row - 1, column),
                       machine_.Read16(CellAddress(page, row, column)));
    }
  }
  for (int column = 0; column < kTextColumns; ++column) {
    machine_.Write16(CellAddress(page, kTextRows - 1, column),
                     static_cast<std::uint16_t>(attribute << 8 | ' '));
  }
}

void Bios::Teletype(std::uint8_t character, std::uint8_t page) {
  page &= 7;
  const std::uint16_t at = machine_.Read16(kCursorPositions + 2 * page);
  int row = at >> 8;
  int column = at & 0xFF;
  const bool text = machine_.Read8(kVideoMode) == 0x03;
  switch (character) {
    case kBell:
      return;  // the speaker is not emulated
    case kBackspace:
      if (column > 0) --column;
      break;
    case kReturn:
      column = 0;
      break;
    case kLineFeed:
      ++row;
      break;
    default:
      // Graphics modes move the cursor but draw nothing: this PC's programs write their
      // console only in text mode.
      if (text) machine_.Write8(CellAddress(page, row, column), character);
      if (++column >= kTextColumns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= kTextRows) {
    row = kTextRows - 1;
    if (text) ScrollUp(page);
  }
  SetCursor(page, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

}  // namespace platform
