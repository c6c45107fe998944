// The two 8237 DMA controllers of a PC/AT and their page registers. The first controller
// (ports 00h-0Fh) serves the byte channels 0-3, the second (C0h-DFh, registers on even ports,
// address line 0 not decoded) the word channels 4-7, channel 4 being the cascade. Page
// registers sit at 81h-8Fh.
//
// A channel moves (count register + 1) units, reaching terminal count (TC) when the count
// steps from 0000h to FFFFh; then its status bit is set (cleared by reading the status port)
// and, unless it auto-initialises, its mask bit is set. On the word channels the address
// register counts words (physical address >> 1) and the page register supplies bits 23-17 (its
// bit 0 is ignored); the address never carries into the page on either controller.
//
// Devices are wired to channels through DmaDevice and run the bus cycles themselves with
// Transfer(), at whatever rate they request data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

namespace platform {

// A device wired to one or more DMA request lines.
class DmaDevice {
 public:
  virtual ~DmaDevice() = default;
  // Called before the controller's registers are read or written, so that the device can first
  // bring its transfers up to the current virtual time. Reads of the status register are the
  // exception: a driver polls it every bus cycle while a transfer runs, and what it shows
  // changes only at terminal count, so a device must reach terminal count on time by itself
  // (with an event at the time its count runs out) rather than wait to be caught up.
  virtual void DmaCatchUp() = 0;
  // Called after a register write that may have changed what `channel` does next (mask, mode,
  // address, count, command, master clear).
  virtual void DmaChannelChanged(int channel) = 0;
};

class Dma : public PortDevice {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kCascadeChannel = 4;

  // Mode register fields.
  static constexpr std::uint8_t kModeTransferMask = 0x0C;
  static constexpr std::uint8_t kModeVerify = 0x00;
  static constexpr std::uint8_t kModeWrite = 0x04;  // device to memory
  static constexpr std::uint8_t kModeRead = 0x08;   // memory to device
  static constexpr std::uint8_t kModeAutoInit = 0x10;
  static constexpr std::uint8_t kModeDecrement = 0x20;
  static constexpr std::uint8_t kModeCascade = 0xC0;

  explicit Dma(Machine& machine);

  static constexpr bool IsWordChannel(int channel) { return channel >= 4; }
  static constexpr std::size_t UnitBytes(int channel) { return IsWordChannel(channel) ? 2 : 1; }

  // ---- Device side ----
  // One device per channel (nullptr detaches).
  void Attach(int channel, DmaDevice* device);
  // True when a request on `channel` would be served now: controller enabled, channel
  // unmasked and not in cascade mode.
  bool CanTransfer(int channel) const;
  struct Result {
    std::size_t units = 0;
    bool terminal_count = false;
  };
  // Runs up to `max_units` single-transfer bus cycles on `channel` and stops early after the
  // unit that reaches terminal count. A unit is a byte on channels 0-3 and a little-endian
  // word on 5-7; `data` holds max_units units. What a cycle does is the mode's: a read
  // transfer fills `data` from memory, a write transfer stores `data` into memory, a verify
  // transfer only counts.
  Result Transfer(int channel, std::uint8_t* data, std::size_t max_units);
  // The device's request line, shown in the status register's bits 7-4.
  void SetRequest(int channel, bool active);

  // ---- Inspection ----
  std::uint16_t CurrentAddress(int channel) const { return channel_[channel].current_address; }
  std::uint16_t CurrentCount(int channel) const { return channel_[channel].current_count; }
  std::uint8_t Page(int channel) const;
  std::uint8_t Mode(int channel) const { return channel_[channel].mode; }
  bool Masked(int channel) const { return channel_[channel].masked; }
  // The physical address of the channel's next unit.
  std::uint32_t PhysicalAddress(int channel) const;

  // PortDevice
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  // The status register, once its terminal-count bits are read away, reads the same until a
  // device or a register write changes something.
  bool RereadIsSame(std::uint16_t port) const override;

 private:
  // Counts one unit moved; true when it was the last (terminal count): the controller flags
  // it and the channel starts again (auto-initialise) or masks itself.
  bool CountUnit(int channel);
  struct Channel {
    std::uint16_t base_address = 0;
    std::uint16_t current_address = 0;
    std::uint16_t base_count = 0;
    std::uint16_t current_count = 0;
    std::uint8_t mode = 0;
    bool masked = true;
  };
  struct Controller {
    bool high_byte = false;  // the byte pointer flip-flop
    std::uint8_t terminal_count = 0;
    std::uint8_t requests = 0;  // one bit per channel, as the status register shows them (7-4)
    std::uint8_t command = 0;
    std::uint8_t last_status = 0;  // what the status register read last
  };
  static constexpr std::uint8_t kCommandDisable = 0x04;

  void CatchUpDevices();
  void Notify(int channel);
  void NotifyController(int controller);
  void WriteRegister(int controller, int reg, std::uint8_t value);
  std::uint8_t ReadRegister(int controller, int reg);
  // Status: reading clears the terminal-count bits. A driver polls it while a transfer runs.
  std::uint8_t ReadStatus(int controller) {
    Controller& k = controller_[controller];
    const std::uint8_t status = k.terminal_count | k.requests;
    k.terminal_count = 0;
    k.last_status = status;
    return status;
  }
  // Moves up to `max_units` units of a read or write transfer that counts up, straight between
  // `data` and plain memory, stopping at terminal count and where the address wraps. Returns
  // how many it moved, 0 when the memory there is not plain RAM.
  std::size_t CopyRun(int channel, std::uint8_t* data, std::size_t max_units);
  void MasterClear(int controller);

  Machine& machine_;
  std::array<Channel, kChannels> channel_;
  std::array<Controller, 2> controller_;
  std::array<std::uint8_t, 16> page_port_{};  // 80h-8Fh; 80h itself is not ours
  std::array<DmaDevice*, kChannels> device_{};
};

}  // namespace platform
