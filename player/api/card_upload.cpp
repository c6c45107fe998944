// Block uploads to card memory: byte by byte through the DRAM port, or by the PC's DMA
// controller with the card pulling the data.
#include <algorithm>

#include "player/api/card.h"
#include "player/api/ultrasnd.h"

namespace player {

namespace {

struct DmaPorts {
  std::uint8_t address, count, page, status, tcBit, mask, mode, flipFlop;
};

constexpr DmaPorts kDmaPorts[8] = {
    {0x00, 0x01, 0x87, 0x08, 0x01, 0x0A, 0x0B, 0x0C},
    {0x02, 0x03, 0x83, 0x08, 0x02, 0x0A, 0x0B, 0x0C},
    {0x04, 0x05, 0x81, 0x08, 0x04, 0x0A, 0x0B, 0x0C},
    {0x06, 0x07, 0x82, 0x08, 0x08, 0x0A, 0x0B, 0x0C},
    {0xC0, 0xC2, 0x8F, 0xD0, 0x01, 0xD4, 0xD6, 0xD8},
    {0xC4, 0xC6, 0x8B, 0xD0, 0x02, 0xD4, 0xD6, 0xD8},
    {0xC8, 0xCA, 0x89, 0xD0, 0x04, 0xD4, 0xD6, 0xD8},
    {0xCC, 0xCE, 0x8A, 0xD0, 0x08, 0xD4, 0xD6, 0xD8},
};

bool WordChannel() {
  return ultrasndConfig.dma >= 4;
}

// Moves `count` bytes inside emulated memory from `from` to `to` (to < from).
void MoveDown(std::uint32_t to, std::uint32_t from, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) pc::PokePhysical(to + i, pc::PeekPhysical(from + i));
}

// One DMA transfer from physical address `physical` to card address `address`, with
// `countRegister` loaded into the 8237 as given. False when the terminal count never came.
bool DmaTransfer(std::uint32_t physical, std::uint16_t countRegister, std::uint32_t address,
                 std::uint8_t control) {
  const std::uint16_t channel = ultrasndConfig.dma;
  const DmaPorts& p = kDmaPorts[channel];
  const std::uint8_t sub = static_cast<std::uint8_t>(channel & 3);

  pc::Cli();
  CardRead8(kDmaControl);
  CardIn8(kIrqStatus);
  const std::uint8_t page = static_cast<std::uint8_t>(physical >> 16);
  const std::uint16_t start =
      static_cast<std::uint16_t>(WordChannel() ? (physical >> 1) : physical);
  pc::Out8(p.mask, sub | 0x04);
  pc::Out8(p.flipFlop, 0);
  pc::Out8(p.mode, sub | 0x48);
  pc::Out8(p.address, start & 0xFF);
  pc::Out8(p.address, start >> 8);
  pc::Out8(p.count, countRegister & 0xFF);
  pc::Out8(p.count, countRegister >> 8);
  pc::Out8(p.page, page);
  pc::Out8(p.mask, sub);
  const std::uint32_t cardStart = WordChannel() ? CardAddress16(address) : address;
  CardWrite16(kDmaStartAddress, static_cast<std::uint16_t>(cardStart >> 4));
  CardWrite8(kDmaControl, control);

  // Bounded: with a wrong channel or no card the terminal count never comes. The transfer is
  // then abandoned (channel masked, card DMA off) and its data is missing from card memory.
  const bool done = (pc::PollIn8(p.status, p.tcBit, kDmaWaitPolls) & p.tcBit) != 0;
  if (!done) {
    pc::Out8(p.mask, sub | 0x04);
    CardWrite8(kDmaControl, 0x00);
  }
  CardRead8(kDmaControl);
  CardIn8(kIrqStatus);
  pc::Sti();
  return done;
}

std::uint8_t ChannelWidthBit() {
  return WordChannel() ? 0x04 : 0x00;
}

// One part: `bytes` (even, 1..65536) from the start of the buffer to `address`. The count
// register receives the length itself (in words on a 16-bit channel), so the controller moves
// one unit more, which lands behind the part. A 16-bit channel's transfer stays inside its
// 256 KiB bank: behind a part that ends at the bank's end that extra word would wrap onto the
// bank's first word, which holds older sample data, so such a part gets a count one less.
void SendPart(std::uint32_t physical, std::uint32_t bytes, std::uint32_t address,
              std::uint8_t control) {
  std::uint32_t units = WordChannel() ? bytes / 2 : bytes;
  if (WordChannel() && ((address + bytes) & 0x3FFFF) == 0) --units;
  DmaTransfer(physical, static_cast<std::uint16_t>(units), address, control);
}

// A block of up to 65536 bytes (even) at the buffer's start: split at a 256 KiB bank boundary.
void SendSplitAtBank(pc::FarPtr buffer, std::uint32_t bytes, std::uint32_t address,
                     std::uint8_t control) {
  const std::uint32_t physical = buffer.Linear();
  const std::uint32_t inBank = address & 0x3FFFF;
  if (inBank + bytes < 0x40000) {
    SendPart(physical, bytes, address, control);
    return;
  }
  const std::uint32_t first = 0x40000 - inBank;
  SendPart(physical, first, address, control);
  // A block that ends exactly at the boundary has no second part: an empty part would still
  // move one byte into the next bank.
  if (bytes == first) return;
  std::uint32_t rest = (bytes - first + 3) & ~3u;
  rest = std::min(rest, 0x10000 - first);  // never read past the 64 KiB buffer
  MoveDown(physical, physical + first, rest);
  SendPart(physical, rest, (address & ~0x3FFFFu) + 0x40000, control);
}

// False when the priming transfer found DMA not working; nothing of the block was sent then.
bool SendByDma(pc::FarPtr buffer, std::uint16_t length, std::uint32_t address,
               std::uint8_t sixteenBit, std::uint8_t flipSign) {
  if (card.dmaPrimed == 0) {
    card.dmaPrimed = 1;
    if (!DmaTransfer(0, 1, 0, static_cast<std::uint8_t>(0x21 | ChannelWidthBit()))) {
      return false;
    }
  }
  const std::uint8_t control = static_cast<std::uint8_t>(
      0x21 | ChannelWidthBit() | (sixteenBit == 1 ? 0x40 : 0) | (flipSign != 0 ? 0x80 : 0));
  const std::uint16_t even = static_cast<std::uint16_t>((length + 1) & 0xFFFE);
  if (even != 0) {
    SendSplitAtBank(buffer, even, address, control);
    return true;
  }
  // 65536 bytes do not fit the 16-bit count: two halves. The split at 32 KiB keeps the second
  // half's card address on a 32-byte boundary, as register 42h needs on either channel width.
  constexpr std::uint32_t kHalf = 0x8000;
  const std::uint32_t physical = buffer.Linear();
  SendSplitAtBank(buffer, kHalf, address, control);
  MoveDown(physical, physical + kHalf, kHalf);
  SendSplitAtBank(buffer, kHalf, address + kHalf, control);
  return true;
}

void SendByPortWrites(pc::FarPtr buffer, std::uint16_t length, std::uint32_t address,
                      std::uint8_t sixteenBit, std::uint8_t flipSign) {
  const std::uint32_t count = length == 0 ? 0x10000 : length;
  const std::uint32_t physical = buffer.Linear();
  if (flipSign != 0) {
    const std::uint32_t first = sixteenBit == 1 ? 1 : 0;
    const std::uint32_t step = sixteenBit == 1 ? 2 : 1;
    for (std::uint32_t i = first; i < count; i += step) {
      pc::PokePhysical(physical + i, pc::PeekPhysical(physical + i) ^ 0x80);
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) CardPoke(address + i, pc::PeekPhysical(physical + i));
}

}  // namespace

void CardSendBlock(pc::FarPtr buffer, std::uint16_t length, std::uint32_t address,
                   std::uint8_t sixteenBit, std::uint8_t flipSign) {
  if (!CardConfigured()) return;
  if (card.uploadMode == 1 && ultrasndConfig.dma >= 1 && ultrasndConfig.dma <= 7) {
    if (SendByDma(buffer, length, address, sixteenBit, flipSign)) return;
    // The priming transfer never finished: the configured channel does not reach the card.
    // The rest of this load goes by port writes, starting with this block.
    card.uploadMode = 0;
  }
  SendByPortWrites(buffer, length, address, sixteenBit, flipSign);
}

}  // namespace player
