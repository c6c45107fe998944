// Channel 0 of the 8254 interval timer: 1,193,182 Hz input, IRQ 0 once per period of N input
// clocks (mode 3), N = 65536 when the divisor written is 0. The BIOS leaves it at 65536
// (about 18.2 Hz). Channels 1 and 2 are not used by anything here.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform {

class Pic;

class Pit : public PortDevice {
 public:
  static constexpr std::uint64_t kInputHz = 1'193'182;

  Pit(Machine& machine, Pic& pic);

  // The divisor in force, 1..65536.
  std::uint32_t Divisor() const { return divisor_; }
  std::uint8_t Mode() const { return mode_; }

  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;

 private:
  void Restart();
  void ScheduleNext();
  void Tick();
  std::uint16_t CurrentCount() const;

  Machine& machine_;
  Pic& pic_;
  Machine::EventId event_;
  std::uint32_t divisor_ = 65536;
  std::uint8_t mode_ = 3;
  std::uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
  bool expect_high_ = false;
  std::uint8_t low_byte_ = 0;
  bool read_high_ = false;
  bool latched_ = false;
  std::uint16_t latch_ = 0;
  VirtualTime start_ = 0;      // when the current divisor began counting
  std::uint64_t periods_ = 0;  // IRQs raised since start_
};

}  // namespace platform
