// The ROM BIOS services the program uses: INT 10h video modes 03h and 0Eh with the cursor
// (02h set, 03h read) and the teletype output (0Eh) that DOS writes its console with, INT 16h over
// the keyboard buffer in the BIOS data area, the INT 08h timer tick and a dummy INT 1Ch. The
// handlers live at F000h; the constructor is the power-on self test: it sets their vectors,
// fills the data area and sets text mode 3.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

class Pic;
class Vga;

class Bios {
 public:
  static constexpr std::uint16_t kSegment = memory_map::kBiosCodeSegment;
  // Virtual time a service call takes.
  static constexpr VirtualTime kServiceCost = 5'000;
  // BIOS data area addresses (linear).
  static constexpr std::uint32_t kTickCount = 0x46C;        // dword
  static constexpr std::uint32_t kMidnightFlag = 0x470;     // byte
  static constexpr std::uint32_t kMotorStatus = 0x43F;      // byte
  static constexpr std::uint32_t kMotorTimeout = 0x440;     // byte
  static constexpr std::uint32_t kKeyHead = 0x41A;          // word, offset from 0040h
  static constexpr std::uint32_t kKeyTail = 0x41C;          // word, offset from 0040h
  static constexpr std::uint32_t kKeyBufferStart = 0x480;   // word: 001Eh
  static constexpr std::uint32_t kKeyBufferEnd = 0x482;     // word: 003Eh
  static constexpr std::uint32_t kVideoMode = 0x449;        // byte
  static constexpr std::uint32_t kCursorPositions = 0x450;  // 8 words: row << 8 | column
  static constexpr std::uint32_t kActivePage = 0x462;       // byte
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 25;
  // Ticks in 24 hours; the count wraps to 0 here and sets the midnight flag.
  static constexpr std::uint32_t kTicksPerDay = 0x1800B0;
  // With no host attached (no retrace hook), INT 16h AH=00h on an empty buffer waits this long
  // for a key and then reports a machine fault instead of hanging.
  static constexpr VirtualTime kKeyWaitLimit = 10 * kNanosPerSecond;

  // The timer tick's EOI goes through port 20h, so the controller is not held here.
  Bios(Machine& machine, Pic& pic, Vga& vga);
  Bios(const Bios&) = delete;
  Bios& operator=(const Bios&) = delete;

  // ---- Host side ----
  // Puts a key into the type-ahead buffer. False when the buffer is full (15 keys): the key is
  // dropped, as the keyboard interrupt drops it on a real PC.
  bool PushKey(std::uint8_t scan, std::uint8_t character);
  int KeysWaiting();

  // ---- Tick count at 0040:006Ch ----
  std::uint32_t TickCount();
  void SetTickCount(std::uint32_t ticks);

  // Sets a video mode as INT 10h AH=00h does (bit 7 of `mode` keeps the memory).
  void SetVideoMode(std::uint8_t mode);

 private:
  void Int10(Regs& r);
  void Int16(Regs& r);
  void Int08(Regs& r);
  // Text output (bios_text.cpp).
  void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
  void Teletype(std::uint8_t character, std::uint8_t page);
  void ScrollUp(std::uint8_t page);
  std::uint32_t CellAddress(std::uint8_t page, int row, int column);
  void LoadRomFont();
  // Reads (and with `remove` takes) the key at the head of the buffer; false when empty.
  bool PeekKey(std::uint16_t& key, bool remove);
  void WaitForKey();

  Machine& machine_;
  Vga& vga_;
};

}  // namespace platform
