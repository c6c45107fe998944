/*
 * Wraps the BIOS and DOS keyboard calls and keeps the last key read.
 */
#include "magazine/keyboard_input.h"

#include "platform/pc.h"

namespace magazine {

std::uint8_t KeyChar = 0;
std::uint8_t KeyScan = 0;

std::uint8_t KeyAvailable() {
  pc::Regs r;
  r.ax = 0x0100;
  pc::Int(0x16, r);
  // The zero flag means an empty buffer; a waiting key stays there for ReadKeyCode.
  return r.zero() ? 0 : 1;
}

void ReadKeyCode() {
  pc::Regs r;
  r.ax = 0x0000;
  // This call waits when no key is there, so frame loops ask KeyAvailable first.
  pc::Int(0x16, r);
  KeyChar = r.al();
  KeyScan = r.ah();
}

void FlushKeyboard() {
  pc::Regs r;
  r.ax = 0x0C06;
  r.dx = 0x00FF;
  pc::Int(0x21, r);
}

void ResetKeyboard() {
  KeyChar = 0;
  KeyScan = 0;
}

}  // namespace magazine
