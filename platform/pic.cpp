#include "platform/pic.h"

namespace platform {

Pic::Pic(Machine& machine) : machine_(machine) {
  chip_[0].base = 0x08;
  chip_[0].imr = kBootMasterMask;
  chip_[1].base = 0x70;
  chip_[1].imr = kBootSlaveMask;
  machine_.MapPorts(0x20, 0x21, this);
  machine_.MapPorts(0xA0, 0xA1, this);
  machine_.SetInterruptController(this);
}

int Pic::NextLine(const Chip& c, bool cascade_requests) {
  unsigned requests = c.irr & ~unsigned{c.imr};
  if (cascade_requests && !(c.imr & 0x04)) requests |= 0x04;
  // The highest-priority (lowest) line that is requested or in service decides: a line in
  // service blocks itself and everything of lower priority.
  const unsigned either = (requests | c.isr) & 0xFF;
  if (either == 0) return -1;
  const int line = __builtin_ctz(either);
  return (c.isr >> line) & 1 ? -1 : line;
}

int Pic::Deliverable(int index) const {
  if (index == 1) return NextLine(chip_[1], false);
  return NextLine(chip_[0], NextLine(chip_[1], false) >= 0);
}

bool Pic::Acknowledge(std::uint8_t& vector) {
  const int slave_line = NextLine(chip_[1], false);
  const int line = NextLine(chip_[0], slave_line >= 0);
  if (line < 0) return false;
  Chip& master = chip_[0];
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
  master.isr |= bit;
  if (line == 2) {
    if (slave_line >= 0) {
      Chip& slave = chip_[1];
      const std::uint8_t sbit = static_cast<std::uint8_t>(1u << slave_line);
      slave.irr &= static_cast<std::uint8_t>(~sbit);
      slave.isr |= sbit;
      vector = static_cast<std::uint8_t>(slave.base + slave_line);
      return true;
    }
  }
  master.irr &= static_cast<std::uint8_t>(~bit);
  vector = static_cast<std::uint8_t>(master.base + line);
  return true;
}

void Pic::EndOfInterrupt(Chip& chip) {
  chip.isr &= static_cast<std::uint8_t>(chip.isr - 1);  // the highest-priority one in service
}

std::uint8_t Pic::In8(std::uint16_t port) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1) return c.imr;
  return c.read_isr ? c.isr : c.irr;
}

void Pic::Out8(std::uint16_t port, std::uint8_t value) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if (value == 0x20 && !(port & 1)) {
    // The non-specific EOI at the end of every handler, first.
    EndOfInterrupt(c);
  } else if (port & 1) {
    c.imr = value;  // OCW1
  } else if ((value & 0x18) == 0x00) {
    // OCW2: 20h is the non-specific EOI; 60h-67h a specific one.
    if ((value & 0xE0) == 0x20) {
      EndOfInterrupt(c);
    } else if ((value & 0xE0) == 0x60) {
      c.isr &= static_cast<std::uint8_t>(~(1u << (value & 7)));
    }
  } else if ((value & 0x18) == 0x08) {
    // OCW3: register read select.
    if (value & 0x02) c.read_isr = (value & 0x01) != 0;
  }
  // ICW1 (bit 4 set) would reprogram the chip; the program never does, so it is ignored.
  // With no unmasked request on either chip nothing can have become deliverable (the EOIs at
  // the end of every handler, usually).
  const unsigned waiting =
      (chip_[0].irr & ~unsigned{chip_[0].imr}) | (chip_[1].irr & ~unsigned{chip_[1].imr});
  if ((waiting & 0xFF) != 0) machine_.InterruptRequested();
}

}  // namespace platform
