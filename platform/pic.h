// The two 8259 interrupt controllers of a PC/AT, as the BIOS leaves them: master at 20h/21h
// with vectors 08h-0Fh, slave at A0h/A1h with vectors 70h-77h, cascaded on master input 2.
// Fully nested priority (IRQ 0 highest, the slave's inputs in IRQ 2's place), non-specific EOI,
// edge-triggered requests.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform {

class Pic : public PortDevice, public InterruptController {
 public:
  // Masks as the BIOS leaves them: timer, keyboard, cascade and diskette enabled on the master,
  // the slave's inputs masked.
  static constexpr std::uint8_t kBootMasterMask = 0xB8;
  static constexpr std::uint8_t kBootSlaveMask = 0xFF;

  explicit Pic(Machine& machine);

  // Device side: a rising edge on ISA line `irq` (0-15). A card set to IRQ 2 reaches master
  // input 2 directly and so vector 0Ah, as the AT BIOS's redirection of IRQ 9 makes it look.
  void RaiseIrq(int irq) {
    if (irq < 0 || irq > 15) return;
    chip_[irq >> 3].irr |= static_cast<std::uint8_t>(1u << (irq & 7));
    machine_.InterruptRequested();
  }

  std::uint8_t MasterMask() const { return chip_[0].imr; }
  std::uint8_t SlaveMask() const { return chip_[1].imr; }
  std::uint8_t InService(int chip) const { return chip_[chip].isr; }
  std::uint8_t Requests(int chip) const { return chip_[chip].irr; }

  // PortDevice
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  // True when an unmasked request could be delivered now (ignoring the CPU flag).
  bool HasDeliverable() const { return Deliverable(0) >= 0; }

  // InterruptController
  bool Acknowledge(std::uint8_t& vector) override;

 private:
  struct Chip {
    std::uint8_t irr = 0;
    std::uint8_t isr = 0;
    std::uint8_t imr = 0;
    std::uint8_t base = 0;
    bool read_isr = false;  // OCW3 selects what the command port reads back
  };
  // The input (0-7) the chip would deliver next, or -1; the master's input 2 is requested when
  // `cascade_requests`.
  static int NextLine(const Chip& chip, bool cascade_requests);
  int Deliverable(int chip) const;
  static void EndOfInterrupt(Chip& chip);

  Machine& machine_;
  Chip chip_[2];
};

}  // namespace platform
