/*
 * Emulates the PC/AT's pair of DMA controllers: port writes program the channels, and a device
 * then calls Transfer to move units between memory and its own buffer. Both sides work on the same
 * current address and count, so register accesses, apart from status reads through In8, first let
 * the attached devices catch up. Writes that change a channel's setup notify its device
 * afterwards. Channels 0 to 3 move bytes and belong to controller 0; 4 to 7 belong to controller
 * 1.
 */
#include "platform/dma.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Page register port of each channel, as offsets from 80h.
constexpr std::array<int, Dma::kChannels> kPagePort = {0x7, 0x3, 0x1, 0x2, 0xF, 0xB, 0x9, 0xA};

}  // namespace

Dma::Dma(Machine& machine) : machine_(machine) {
  machine_.MapPorts(0x00, 0x0F, this);
  machine_.MapPorts(0x81, 0x8F, this);
  machine_.MapPorts(0xC0, 0xDF, this);
  // As the BIOS leaves it: channel 4 cascades the first controller and is unmasked.
  channel_[kCascadeChannel].mode = kModeCascade;
  // Unmasked or not, channel 4 moves no data itself while in cascade mode, because CanTransfer
  // refuses that mode.
  channel_[kCascadeChannel].masked = false;
}

void Dma::Attach(int channel, DmaDevice* device) {
  device_.at(channel) = device;
}

bool Dma::CanTransfer(int channel) const {
  const Channel& c = channel_[channel];
  const Controller& k = controller_[channel / 4];
  return !c.masked && !(k.command & kCommandDisable) && (c.mode & 0xC0) != kModeCascade;
}

std::uint8_t Dma::Page(int channel) const {
  return page_port_[kPagePort[channel]];
}

// Word channels count in 16-bit units, so the address is doubled and its top bit takes the place
// of page bit 0. Page 03h with address 8000h gives 20000h + 10000h = 30000h.
std::uint32_t Dma::PhysicalAddress(int channel) const {
  const Channel& c = channel_[channel];
  const std::uint32_t page = Page(channel);
  if (IsWordChannel(channel))
    return ((page & 0xFE) << 16) | (std::uint32_t{c.current_address} << 1);
  return (page << 16) | c.current_address;
}

// The count register holds the number of units minus one, so zero is tested before the decrement:
// a count of 3 reaches terminal count on the fourth unit. Then auto-init reloads address and count
// from the base registers, while any other channel masks itself and stays stopped until it is
// unmasked.
bool Dma::CountUnit(int channel) {
  Channel& c = channel_[channel];
  if (c.current_count-- != 0) return false;
  controller_[channel / 4].terminal_count |= static_cast<std::uint8_t>(1u << (channel & 3));
  if (c.mode & kModeAutoInit) {
    c.current_address = c.base_address;
    c.current_count = c.base_count;
  } else {
    c.masked = true;
  }
  return true;
}

// Stops at terminal count even when auto-init has reloaded the channel, so the device sees each
// block end and must call again for the rest. With a count of 3 and max_units 10, it returns 4
// units. The buffer must have room for max_units units, which are two bytes each on word channels.
Dma::Result Dma::Transfer(int channel, std::uint8_t* data, std::size_t max_units) {
  Result result;
  if (!CanTransfer(channel)) return result;
  Channel& c = channel_[channel];
  const std::size_t unit = UnitBytes(channel);
  const std::uint8_t kind = c.mode & kModeTransferMask;
  const bool decrement = (c.mode & kModeDecrement) != 0;
  if (!decrement && (kind == kModeRead || kind == kModeWrite)) {
    // Runs of plain memory are copied whole; the loop below takes what is left.
    while (result.units < max_units) {
      const std::size_t moved =
          CopyRun(channel, data + result.units * unit, max_units - result.units);
      // Zero means that the run is not all plain RAM; the loop below then goes through the
      // machine's byte accesses instead.
      if (moved == 0) break;
      result.units += moved;
      if (CountUnit(channel)) {  // the run's last unit reached terminal count
        result.terminal_count = true;
        return result;
      }
    }
  }
  while (result.units < max_units) {
    const std::uint32_t at = PhysicalAddress(channel);
    std::uint8_t* bytes = data + result.units * unit;
    for (std::size_t i = 0; i < unit; ++i) {
      if (kind == kModeRead) {
        bytes[i] = machine_.Read8(at + static_cast<std::uint32_t>(i));
      } else if (kind == kModeWrite) {
        machine_.Write8(at + static_cast<std::uint32_t>(i), bytes[i]);
      }
    }
    ++result.units;
    // The address steps before CountUnit, since an auto-init reload there must have the last word.
    // It wraps within 16 bits and never carries into the page.
    c.current_address = static_cast<std::uint16_t>(c.current_address + (decrement ? -1 : 1));
    if (CountUnit(channel)) {
      result.terminal_count = true;
      break;
    }
  }
  return result;
}

// Needs max_units of at least 1, an incrementing channel and a read or write mode, which Transfer
// checks first.
std::size_t Dma::CopyRun(int channel, std::uint8_t* data, std::size_t max_units) {
  Channel& c = channel_[channel];
  // Up to terminal count (count + 1 units) and up to the address's wrap inside its page.
  std::size_t units = std::min<std::size_t>(max_units, std::size_t{c.current_count} + 1);
  // From address FFF0h with count 3Fh and 100 units wanted, the first limit gives 64 and this one
  // 16. The count drops by 15 to 30h, and the caller's CountUnit makes it 2Fh, which stands for
  // the 48 units left.
  units = std::min<std::size_t>(units, 0x10000 - std::size_t{c.current_address});
  const std::size_t unit = UnitBytes(channel);
  const std::uint32_t at = PhysicalAddress(channel);
  const std::size_t bytes = units * unit;
  if (!machine_.IsPlainRam(at, bytes)) return 0;
  if ((c.mode & kModeTransferMask) == kModeRead) {
    std::memcpy(data, machine_.Ram() + at, bytes);
  } else {
    std::memcpy(machine_.Ram() + at, data, bytes);
  }
  c.current_address = static_cast<std::uint16_t>(c.current_address + units);
  // All but the last unit counted here; the caller counts the last one and sees terminal
  // count there.
  c.current_count = static_cast<std::uint16_t>(c.current_count - (units - 1));
  return units;
}

// Requests sit in the upper half of the byte: channel 6 is bit 40h of controller 1.
void Dma::SetRequest(int channel, bool active) {
  Controller& k = controller_.at(channel / 4);
  const auto bit = static_cast<std::uint8_t>(0x10u << (channel & 3));
  k.requests = active ? (k.requests | bit) : (k.requests & ~bit);
}

void Dma::CatchUpDevices() {
  // Each device once, however many channels it is wired to.
  for (int i = 0; i < kChannels; ++i) {
    DmaDevice* d = device_[i];
    if (d == nullptr) continue;
    bool seen = false;
    for (int j = 0; j < i; ++j) seen = seen || device_[j] == d;
    if (!seen) d->DmaCatchUp();
  }
}

void Dma::Notify(int channel) {
  if (DmaDevice* d = device_[channel]) d->DmaChannelChanged(channel);
}

void Dma::NotifyController(int controller) {
  for (int i = 0; i < 4; ++i) Notify(controller * 4 + i);
}

std::uint8_t Dma::In8(std::uint16_t port) {
  // The status register is the exception to catching the devices up first (see DmaDevice).
  if (port == 0x08) return ReadStatus(0);
  if (port == 0xD0 || port == 0xD1) return ReadStatus(1);
  CatchUpDevices();
  if (port <= 0x0F) return ReadRegister(0, port);
  // The second controller's registers are two ports apart, so port C4h is register 2, the address
  // of channel 5.
  if (port >= 0xC0) return ReadRegister(1, (port - 0xC0) >> 1);
  return page_port_[port & 0x0F];
}

// Address and count reads are excluded because each one flips the byte pointer, so a repeat
// returns the other half.
bool Dma::RereadIsSame(std::uint16_t port) const {
  const bool status = port == 0x08 || port == 0xD0 || port == 0xD1;
  if (!status) return false;
  const Controller& k = controller_[port >= 0xC0 ? 1 : 0];
  return k.terminal_count == 0 && k.requests == k.last_status;
}

void Dma::Out8(std::uint16_t port, std::uint8_t value) {
  // Devices must finish the elapsed time under the old settings before the write changes them.
  CatchUpDevices();
  if (port <= 0x0F) {
    WriteRegister(0, port, value);
  } else if (port >= 0xC0) {
    WriteRegister(1, (port - 0xC0) >> 1, value);
  } else {
    page_port_[port & 0x0F] = value;
    for (int ch = 0; ch < kChannels; ++ch) {
      if (kPagePort[ch] == (port & 0x0F)) Notify(ch);
    }
  }
}

std::uint8_t Dma::ReadRegister(int controller, int reg) {
  Controller& k = controller_[controller];
  if (reg < 8) {
    const Channel& c = channel_[controller * 4 + (reg >> 1)];
    const std::uint16_t value = (reg & 1) ? c.current_count : c.current_address;
    const bool high = k.high_byte;
    // One flip-flop serves all four channels of a controller, for reads and writes alike. Low byte
    // comes first: 1234h reads as 34h, then 12h.
    k.high_byte = !k.high_byte;
    return high ? static_cast<std::uint8_t>(value >> 8) : static_cast<std::uint8_t>(value);
  }
  switch (reg) {
    case 0x8:
      return ReadStatus(controller);
    case 0xF: {  // the mask bits, as AT chipsets read them back
      std::uint8_t masks = 0xF0;
      for (int i = 0; i < 4; ++i) {
        if (channel_[controller * 4 + i].masked) masks |= static_cast<std::uint8_t>(1u << i);
      }
      return masks;
    }
    default:
      return 0xFF;
  }
}

void Dma::WriteRegister(int controller, int reg, std::uint8_t value) {
  Controller& k = controller_[controller];
  if (reg < 8) {
    const int ch = controller * 4 + (reg >> 1);
    Channel& c = channel_[ch];
    const bool high = k.high_byte;
    k.high_byte = !k.high_byte;
    // Writing the address or count sets both the base and the current register.
    std::uint16_t& base = (reg & 1) ? c.base_count : c.base_address;
    // Each write replaces one half and keeps the other, and the current register takes the
    // combined value at once. From base 0, writing 34h and 12h gives 0034h, then 1234h.
    base = high ? static_cast<std::uint16_t>((base & 0x00FF) | (value << 8))
                : static_cast<std::uint16_t>((base & 0xFF00) | value);
    ((reg & 1) ? c.current_count : c.current_address) = base;
    Notify(ch);
    return;
  }
  switch (reg) {
    case 0x8:  // command
      k.command = value;
      NotifyController(controller);
      break;
    case 0x9:  // software request
      SetRequest(controller * 4 + (value & 3), (value & 0x04) != 0);
      break;
    case 0xA: {  // single mask
      const int ch = controller * 4 + (value & 3);
      channel_[ch].masked = (value & 0x04) != 0;
      Notify(ch);
      break;
    }
    case 0xB: {  // mode
      const int ch = controller * 4 + (value & 3);
      // The low two bits only select the channel, so they are dropped: 59h stores mode 58h in
      // channel 1 of the controller.
      channel_[ch].mode = value & 0xFC;
      Notify(ch);
      break;
    }
    case 0xC:  // clear the byte pointer flip-flop
      k.high_byte = false;
      break;
    case 0xD:
      MasterClear(controller);
      NotifyController(controller);
      break;
    case 0xE:  // clear all mask bits
      for (int i = 0; i < 4; ++i) channel_[controller * 4 + i].masked = false;
      NotifyController(controller);
      break;
    case 0xF:  // write all mask bits
      // A set bit masks its channel: 0Eh leaves only the controller's first channel open.
      for (int i = 0; i < 4; ++i) channel_[controller * 4 + i].masked = (value >> i) & 1;
      NotifyController(controller);
      break;
    default:
      break;
  }
}

// Addresses, counts and modes survive, but all four channels end up masked and must be unmasked
// before they transfer again.
void Dma::MasterClear(int controller) {
  Controller& k = controller_[controller];
  k.high_byte = false;
  k.terminal_count = 0;
  k.command = 0;
  k.requests = 0;
  for (int i = 0; i < 4; ++i) channel_[controller * 4 + i].masked = true;
}

}  // namespace platform
