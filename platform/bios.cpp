#include "platform/bios.h"

#include <cstdio>
#include <string>

#include "platform/vga.h"

namespace platform {

namespace {

constexpr std::uint16_t kBufferFirst = 0x001E;  // offsets in segment 0040h
constexpr std::uint16_t kBufferLimit = 0x003E;
constexpr std::uint32_t kBda = 0x400;
// Step of the wait for a key: short against a frame, so a key fed from the retrace hook is
// taken within microseconds, as the keyboard interrupt would hand it over.
constexpr VirtualTime kKeyPollStep = 10'000;

// Register tables of the two modes, as a VGA BIOS programs them.
const VgaRegisters kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

const VgaRegisters kMode0E = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
     0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

// Text mode: the 64 colours rgbRGB (bits 2-0 two thirds, bits 5-3 one third of full scale).
DacColour TextDac(int i) {
  auto level = [i](int high, int low) {
    return static_cast<std::uint8_t>(((i >> high) & 1) * 0x2A + ((i >> low) & 1) * 0x15);
  };
  return DacColour{level(2, 5), level(1, 4), level(0, 3)};
}

// Mode 0Eh: the 16 CGA colours repeated over 64 entries; bits 2-0 colour, bit 4 intensity.
DacColour CgaDac(int i) {
  const int c = i & 7;
  const std::uint8_t bright = (i & 0x10) ? 0x15 : 0x00;
  auto level = [&](bool on) { return static_cast<std::uint8_t>((on ? 0x2A : 0x00) + bright); };
  DacColour d{level(c & 4), level(c & 2), level(c & 1)};
  if (c == 6 && !bright) d.g = 0x15;  // brown, not dark yellow
  return d;
}

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

}  // namespace

Bios::Bios(Machine& machine, Pic& /*pic*/, Vga& vga) : machine_(machine), vga_(vga) {
  const FarPtr int10 =
      machine_.RegisterHandler(kSegment, "BIOS video (INT 10h)", [this](Regs& r) { Int10(r); });
  const FarPtr int16 =
      machine_.RegisterHandler(kSegment, "BIOS keyboard (INT 16h)", [this](Regs& r) { Int16(r); });
  const FarPtr int08 = machine_.RegisterHandler(kSegment, "BIOS timer tick (INT 08h)",
                                                [this](Regs& r) { Int08(r); });
  const FarPtr int1c =
      machine_.RegisterHandler(kSegment, "BIOS user tick (INT 1Ch, IRET)", [](Regs&) {});
  machine_.SetVector(0x08, int08);
  machine_.SetVector(0x10, int10);
  machine_.SetVector(0x16, int16);
  machine_.SetVector(0x1C, int1c);
  // Every other hardware interrupt gets the BIOS's catch-all: acknowledge at the controllers so
  // that a device interrupting on a line nobody hooked (a card on IRQ 2 finishing a DMA upload,
  // say) costs nothing, as on a PC/AT. The keyboard line has no data behind it here: the host
  // feeds the BIOS buffer directly.
  const FarPtr master_eoi = machine_.RegisterHandler(kSegment, "BIOS unexpected IRQ (master)",
                                                     [this](Regs&) { machine_.Out8(0x20, 0x20); });
  const FarPtr slave_eoi =
      machine_.RegisterHandler(kSegment, "BIOS unexpected IRQ (slave)", [this](Regs&) {
        machine_.Out8(0xA0, 0x20);
        machine_.Out8(0x20, 0x20);
      });
  for (std::uint8_t v = 0x09; v <= 0x0F; ++v) machine_.SetVector(v, master_eoi);
  for (std::uint8_t v = 0x70; v <= 0x77; ++v) machine_.SetVector(v, slave_eoi);

  machine_.Write16(kBda + 0x10, 0x0021);  // equipment: diskette, 80x25 colour
  machine_.Write16(kKeyHead, kBufferFirst);
  machine_.Write16(kKeyTail, kBufferFirst);
  machine_.Write16(kKeyBufferStart, kBufferFirst);
  machine_.Write16(kKeyBufferEnd, kBufferLimit);
  SetTickCount(0);
  SetVideoMode(0x03);
}

// ---- Keyboard ----

namespace {

std::uint16_t NextSlot(Machine& m, std::uint16_t slot) {
  slot = static_cast<std::uint16_t>(slot + 2);
  return slot >= m.Read16(Bios::kKeyBufferEnd) ? m.Read16(Bios::kKeyBufferStart) : slot;
}

}  // namespace

bool Bios::PushKey(std::uint8_t scan, std::uint8_t character) {
  const std::uint16_t tail = machine_.Read16(kKeyTail);
  const std::uint16_t next = NextSlot(machine_, tail);
  if (next == machine_.Read16(kKeyHead)) return false;  // full: one slot always stays free
  machine_.Write16(kBda + tail, static_cast<std::uint16_t>(character | (scan << 8)));
  machine_.Write16(kKeyTail, next);
  return true;
}

int Bios::KeysWaiting() {
  int count = 0;
  for (std::uint16_t at = machine_.Read16(kKeyHead); at != machine_.Read16(kKeyTail);
       at = NextSlot(machine_, at)) {
    ++count;
  }
  return count;
}

bool Bios::PeekKey(std::uint16_t& key, bool remove) {
  const std::uint16_t head = machine_.Read16(kKeyHead);
  if (head == machine_.Read16(kKeyTail)) return false;
  key = machine_.Read16(kBda + head);
  if (remove) machine_.Write16(kKeyHead, NextSlot(machine_, head));
  return true;
}

void Bios::WaitForKey() {
  // The BIOS waits with interrupts enabled, so the timer and the sound card keep running and
  // the host (through the VGA's retrace hook) can type. With no host attached nothing can ever
  // arrive, so after a while that is reported instead of spinning for ever.
  const VirtualTime start = machine_.Now();
  machine_.Sti();
  while (KeysWaiting() == 0) {
    if (!vga_.HasRetraceHook() && machine_.Now() - start >= kKeyWaitLimit) {
      throw MachineFault("INT 16h AH=00h waits for a key, but nothing feeds the keyboard");
    }
    machine_.Advance(kKeyPollStep);
  }
  machine_.Cli();
}

void Bios::Int16(Regs& r) {
  machine_.Advance(kServiceCost);
  const std::uint8_t function = r.ah();
  std::uint16_t key = 0;
  switch (function) {
    case 0x00:
    case 0x10:
      if (!PeekKey(key, true)) {
        WaitForKey();
        PeekKey(key, true);
      }
      break;
    case 0x01:
    case 0x11:
      if (!PeekKey(key, false)) {
        r.set_zero(true);
        return;
      }
      r.set_zero(false);
      break;
    case 0x02:
      r.set_al(machine_.Read8(kBda + 0x17));  // shift flags
      return;
    case 0x05:
      r.set_al(PushKey(r.ch(), r.cl()) ? 0 : 1);
      return;
    default:
      return;
  }
  // The original functions report the extra cursor keys of enhanced keyboards (character E0h)
  // like those of the numeric keypad.
  if ((function == 0x00 || function == 0x01) && (key & 0xFF) == 0xE0 && (key >> 8) != 0) {
    key &= 0xFF00;
  }
  r.ax = key;
}

// ---- Timer tick ----

std::uint32_t Bios::TickCount() {
  return machine_.Read16(kTickCount) | (std::uint32_t{machine_.Read16(kTickCount + 2)} << 16);
}

void Bios::SetTickCount(std::uint32_t ticks) {
  machine_.Write16(kTickCount, ticks & 0xFFFF);
  machine_.Write16(kTickCount + 2, ticks >> 16);
}

void Bios::Int08(Regs& r) {
  machine_.Advance(kServiceCost);
  std::uint32_t ticks = TickCount() + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    machine_.Write8(kMidnightFlag, 1);
  }
  SetTickCount(ticks);
  if (std::uint8_t motor = machine_.Read8(kMotorTimeout)) {
    machine_.Write8(kMotorTimeout, --motor);
    if (motor == 0) machine_.Write8(kMotorStatus, machine_.Read8(kMotorStatus) & 0xF0);
  }
  Regs user = r;  // the BIOS saves the registers it and INT 1Ch might change
  machine_.Int(0x1C, user);
  machine_.Out8(0x20, 0x20);
}

// ---- Video ----

void Bios::SetVideoMode(std::uint8_t requested) {
  const bool keep_memory = requested & 0x80;
  const std::uint8_t mode = requested & 0x7F;
  if (mode != 0x03 && mode != 0x0E) {
    throw MachineFault("INT 10h AH=00h: video mode " + Hex2(mode) +
                       "h is not emulated (only 03h and 0Eh)");
  }
  const bool text = mode == 0x03;
  vga_.LoadRegisters(text ? kMode03 : kMode0E);
  vga_.SetPelMask(0xFF);
  for (int i = 0; i < 256; ++i) {
    vga_.SetDac(i, i >= 64 ? DacColour{} : text ? TextDac(i) : CgaDac(i));
  }
  if (!keep_memory) vga_.ClearPlanes();
  if (text) {
    LoadRomFont();
    // Spaces in light grey on black over the whole text buffer at B800h.
    if (!keep_memory) {
      vga_.StoreWords(0xB8000, (0xC0000 - 0xB8000) / 2, 0x0720);
    }
  }
  machine_.Write8(kVideoMode, mode);
  machine_.Write16(kBda + 0x4A, 80);                      // columns
  machine_.Write16(kBda + 0x4C, text ? 0x1000 : 0x4000);  // bytes per page
  machine_.Write16(kBda + 0x4E, 0);                       // page start
  for (std::uint32_t page = 0; page < 8; ++page) machine_.Write16(kBda + 0x50 + 2 * page, 0);
  machine_.Write16(kBda + 0x60, 0x0607);  // cursor shape
  machine_.Write8(kBda + 0x62, 0);        // active page
  machine_.Write16(kBda + 0x63, 0x03D4);  // CRTC port
  machine_.Write8(kBda + 0x84, 24);       // rows - 1
  machine_.Write16(kBda + 0x85, text ? 16 : 8);
  machine_.Write8(kBda + 0x87, keep_memory ? 0xE0 : 0x60);
}

void Bios::Int10(Regs& r) {
  machine_.Advance(kServiceCost);
  switch (r.ah()) {
    case 0x00:
      SetVideoMode(r.al());
      break;
    case 0x02:
      SetCursor(r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
      const std::uint16_t at = machine_.Read16(kCursorPositions + 2 * (r.bh() & 7));
      r.set_dh(static_cast<std::uint8_t>(at >> 8));
      r.set_dl(static_cast<std::uint8_t>(at));
      r.cx = machine_.Read16(kBda + 0x60);
      break;
    }
    case 0x0E:
      Teletype(r.al(), machine_.Read8(kActivePage));
      break;
    case 0x0F:
      r.set_al(machine_.Read8(kVideoMode));
      r.set_ah(static_cast<std::uint8_t>(machine_.Read16(kBda + 0x4A)));
      r.set_bh(machine_.Read8(kBda + 0x62));
      break;
    default:
      break;  // nothing else is asked of the video BIOS here
  }
}

}  // namespace platform
