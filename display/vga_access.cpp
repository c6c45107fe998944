/*
 * Wraps VGA register writes, BIOS mode changes, retrace timing and byte moves for the drawing
 * code. The map mask is hardware state shared by all callers, so it must be set before drawing.
 */
#include "display/vga_access.h"

namespace display {

namespace {
constexpr std::uint16_t kSequencerIndex = 0x3C4;
constexpr std::uint16_t kGraphicsIndex = 0x3CE;
constexpr std::uint16_t kCrtcIndex = 0x3D4;
constexpr std::uint16_t kInputStatus1 = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;

// A 16-bit write puts the low byte in the index port and the high byte in the data port after it:
// mask 2 goes out as 0x0202.
void OutIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  pc::Out16(port, static_cast<std::uint16_t>(index | (value << 8)));
}

void SetBiosMode(std::uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::Int(0x10, r);
}
}  // namespace

void SetMapMask(std::uint8_t mask) {
  pc::Cli();
  OutIndexed(kSequencerIndex, 0x02, mask);
  pc::Sti();
}

// Like every routine that writes a VGA register, these leave interrupts enabled.
void SetReadMap(std::uint8_t plane) {
  pc::Cli();
  OutIndexed(kGraphicsIndex, 0x04, plane);
  pc::Sti();
}

void SetGraphicsMode(std::uint8_t mode) {
  pc::Cli();
  OutIndexed(kGraphicsIndex, 0x05, mode);
  pc::Sti();
}

void WaitRetrace() {
  // Waiting for the retrace to begin and then to end gives one return per retrace, even when
  // called again at once.
  while ((pc::In8(kInputStatus1) & kVerticalRetrace) == 0) {
  }
  while ((pc::In8(kInputStatus1) & kVerticalRetrace) != 0) {
  }
}

void WaitFrame() {
  pc::Regs r;
  // While the rain is hooked, its handler leaves the map mask at 1, so select other planes after
  // this call.
  pc::Int(0x99, r);
  WaitRetrace();
}

void SetPlanarScreen() {
  pc::Cli();
  // The mode set reloads the CRTC registers, so register 09h must be written afterwards.
  SetBiosMode(0x0E);
  // Maximum scan line 00h: no line doubling, each of the 400 lines shows its own 80 bytes.
  OutIndexed(kCrtcIndex, 0x09, 0x00);
}

void SetTextMode() {
  SetBiosMode(0x03);
}

void CopyBytes(FarPtr dst, FarPtr src, std::uint16_t count) {
  std::uint16_t i = 0;
  for (; i + 4 <= count; i += 4) pc::Poke32(pc::Offset(dst, i), pc::Peek32(pc::Offset(src, i)));
  for (; i < count; ++i) pc::Poke8(pc::Offset(dst, i), pc::Peek8(pc::Offset(src, i)));
}

void FillBytes(FarPtr dst, std::uint8_t value, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) pc::Poke8(pc::Offset(dst, i), value);
}

}  // namespace display
