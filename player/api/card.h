// The only code that touches the sound card's ports and, for uploads, the PC's DMA controller.
// Every primitive works on the configured base port; with no card configured (port 0) they do
// nothing at all and reads give 0, so that no port computed from base 0 (which would land on
// the system's DMA controller) is ever touched.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "player/api/ultrasnd.h"

namespace player {

// Card port offsets.
inline constexpr std::uint16_t kMixControl = 0x000;
inline constexpr std::uint16_t kIrqStatus = 0x006;
inline constexpr std::uint16_t kTimerControl = 0x008;
inline constexpr std::uint16_t kTimerData = 0x009;
inline constexpr std::uint16_t kLatchControl = 0x00B;
inline constexpr std::uint16_t kRegisterControl = 0x00F;
inline constexpr std::uint16_t kVoiceSelect = 0x102;
inline constexpr std::uint16_t kRegisterSelect = 0x103;
inline constexpr std::uint16_t kDataLow = 0x104;
inline constexpr std::uint16_t kDataHigh = 0x105;
inline constexpr std::uint16_t kDramData = 0x107;

// GF1 registers.
inline constexpr std::uint8_t kVoiceControl = 0x00;
inline constexpr std::uint8_t kFrequencyControl = 0x01;
inline constexpr std::uint8_t kLoopStartHigh = 0x02;
inline constexpr std::uint8_t kLoopStartLow = 0x03;
inline constexpr std::uint8_t kLoopEndHigh = 0x04;
inline constexpr std::uint8_t kLoopEndLow = 0x05;
inline constexpr std::uint8_t kRampRate = 0x06;
inline constexpr std::uint8_t kRampStart = 0x07;
inline constexpr std::uint8_t kRampEnd = 0x08;
inline constexpr std::uint8_t kCurrentVolume = 0x09;
inline constexpr std::uint8_t kCurrentHigh = 0x0A;
inline constexpr std::uint8_t kCurrentLow = 0x0B;
inline constexpr std::uint8_t kPanPosition = 0x0C;
inline constexpr std::uint8_t kRampControl = 0x0D;
inline constexpr std::uint8_t kActiveVoices = 0x0E;
inline constexpr std::uint8_t kDmaControl = 0x41;
inline constexpr std::uint8_t kDmaStartAddress = 0x42;
inline constexpr std::uint8_t kDramAddressLow = 0x43;
inline constexpr std::uint8_t kDramAddressHigh = 0x44;
inline constexpr std::uint8_t kTimerControlRegister = 0x45;
inline constexpr std::uint8_t kTimer1Count = 0x46;
inline constexpr std::uint8_t kSamplingControl = 0x49;
inline constexpr std::uint8_t kReset = 0x4C;
inline constexpr std::uint8_t kIrqSource = 0x8F;

// Mix-control flags OR-ed into every value start and stop write: line input off, microphone off.
inline constexpr std::uint8_t kLineInputBit = 0x01;
inline constexpr std::uint8_t kMicrophoneBit = 0x00;

// State of the card layer.
struct CardState {
  std::uint8_t activeVoices = 14;
  std::uint8_t dmaPrimed = 0;
  // 1 DMA, 0 port writes: set by each load, back to 0 for the rest of a load whose DMA does not
  // reach the card. Sample placement aligns for DMA only while it is 1.
  std::uint8_t uploadMode = 0;
};
extern CardState card;

inline bool CardConfigured() {
  return ultrasndConfig.port != 0;
}
std::uint8_t IrqLatchCode(std::uint16_t irq);
std::uint8_t DmaLatchCode(std::uint16_t dma);

// Plain port access at base + offset (inline: every register access of the player is three).
inline void CardOut8(std::uint16_t offset, std::uint8_t value) {
  if (!CardConfigured()) return;
  pc::Out8(static_cast<std::uint16_t>(ultrasndConfig.port + offset), value);
}
inline std::uint8_t CardIn8(std::uint16_t offset) {
  if (!CardConfigured()) return 0;
  return pc::In8(static_cast<std::uint16_t>(ultrasndConfig.port + offset));
}

inline void CardSelectVoice(std::uint8_t voice) {
  CardOut8(kVoiceSelect, voice);
}
inline void CardWrite8(std::uint8_t reg, std::uint8_t value) {
  CardOut8(kRegisterSelect, reg);
  CardOut8(kDataHigh, value);
}
inline void CardWrite16(std::uint8_t reg, std::uint16_t value) {
  if (!CardConfigured()) return;
  CardOut8(kRegisterSelect, reg);
  pc::Out16(static_cast<std::uint16_t>(ultrasndConfig.port + kDataLow), value);
}
inline std::uint8_t CardRead8(std::uint8_t reg) {
  CardOut8(kRegisterSelect, reg);
  return CardIn8(kDataHigh);
}
void CardDelay(int count);
void CardStopVoice(std::uint8_t voice);
void CardSetPan(std::uint8_t voice, std::uint8_t pan);
constexpr std::uint32_t CardAddress16(std::uint32_t address) {
  return (address & 0xC0000) | ((address & 0x3FFFF) >> 1);
}
// A voice address register pair: high = (a >> 7) AND 1FFFh, low = (a AND 7Fh) << 9.
void CardWriteAddress(std::uint8_t highReg, std::uint8_t lowReg, std::uint32_t address);

void CardInit();
void CardPoke(std::uint32_t address, std::uint8_t value);
std::uint8_t CardPeek(std::uint32_t address);
// Copies `length` bytes (0 stands for 65536) from the start of `buffer` (a 64 KiB area on a
// 64 KiB physical boundary) to card memory at `address`. Changes the buffer's contents.
void CardSendBlock(pc::FarPtr buffer, std::uint16_t length, std::uint32_t address,
                   std::uint8_t sixteenBit, std::uint8_t flipSign);

// Timer 1 at 800 us.
void CardStartTimer1();
void CardAcknowledgeTimer1();

// How long the DMA wait polls the controller before giving up on a transfer (each poll is one
// bus cycle, so this is about one virtual second).
inline constexpr int kDmaWaitPolls = 1'000'000;

}  // namespace player
