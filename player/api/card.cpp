/*
 * Sets up the sound card and wraps its indexed registers in small operations for voices, card
 * memory and timer 1. A register access first writes the register's number and then its data, so
 * the last selected register and voice stay in force for whoever comes next. CardInit brings the
 * card to a silent, known state for the current song's channel count, and the latch codes
 * translate the configured IRQ and DMA lines for it.
 */
#include "player/api/card.h"

#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/loaders/song_model.h"

namespace player {

CardState card;

std::uint8_t IrqLatchCode(std::uint16_t irq) {
  switch (irq) {
    case 2:
      return 1;
    case 3:
      return 3;
    case 5:
      return 2;
    case 7:
      return 4;
    case 11:
      return 5;
    case 12:
      return 6;
    case 15:
      return 7;
    default:
      return 0;  // also every value past the table
  }
}

std::uint8_t DmaLatchCode(std::uint16_t dma) {
  switch (dma) {
    case 1:
      return 1;
    case 3:
      return 2;
    case 5:
      return 3;
    case 6:
      return 4;
    case 7:
      return 5;
    default:
      return 0;
  }
}

// Each port read takes bus time, which makes the pause. With no card configured the reads return
// at once and nothing is waited for.
void CardDelay(int count) {
  for (int i = 0; i < count; ++i) CardIn8(kMixControl);
}

void CardStopVoice(std::uint8_t voice) {
  CardSelectVoice(voice);
  CardWrite8(kVoiceControl, 0x03);
  CardWrite8(kRampControl, 0x03);
}

void CardSetPan(std::uint8_t voice, std::uint8_t pan) {
  CardSelectVoice(voice);
  CardWrite8(kPanPosition, pan);
}

// The caller selects the voice first. Address 0x12345 gives 0x0246 for the high register and 0x45
// << 9 = 0x8A00 for the low one.
void CardWriteAddress(std::uint8_t highReg, std::uint8_t lowReg, std::uint32_t address) {
  CardWrite16(highReg, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
  CardWrite16(lowReg, static_cast<std::uint16_t>((address & 0x7F) << 9));
}

void CardInit() {
  const unsigned used = song.usedChannels;
  // The voice count is held to 14..32, but the frequency constant is looked up by the channel
  // count: 4 channels run 14 voices with entry 4.
  const unsigned n = used < 14 ? 14 : (used > 32 ? 32 : used);
  card.activeVoices = static_cast<std::uint8_t>(n);
  playback.frequencyConstant = kFrequencyConstants[used > 32 ? 32 : used];

  CardWrite8(kReset, 0x00);
  CardDelay(60);
  CardWrite8(kReset, 0x01);
  CardDelay(60);
  CardWrite8(kDmaControl, 0x00);
  CardWrite8(kTimerControlRegister, 0x00);
  CardWrite8(kSamplingControl, 0x00);
  CardWrite8(kActiveVoices, static_cast<std::uint8_t>((n - 1) | 0xC0));
  // The values are thrown away; reading these registers clears interrupts still pending on the
  // card.
  CardIn8(kIrqStatus);
  CardRead8(kDmaControl);
  CardRead8(kSamplingControl);
  CardRead8(kIrqSource);
  for (int voice = 31; voice >= 0; --voice) CardStopVoice(static_cast<std::uint8_t>(voice));

  CardOut8(kRegisterControl, 0x05);
  CardOut8(kMixControl, 0x03);
  CardOut8(kLatchControl, 0x00);
  CardOut8(kRegisterControl, 0x00);
  CardOut8(kMixControl, 0x03);
  // Bit 6 of the preceding mix control write picks the latch: clear (0x03) for DMA, set (0x43) for
  // IRQ.
  CardOut8(kLatchControl, DmaLatchCode(ultrasndConfig.dma));
  CardOut8(kMixControl, 0x43);
  CardOut8(kLatchControl, IrqLatchCode(ultrasndConfig.irq));
  CardOut8(kVoiceSelect, 0x00);
  CardOut8(kMixControl, 0x09);
  CardOut8(kVoiceSelect, 0x00);

  CardRead8(kDmaControl);
  CardRead8(kSamplingControl);
  CardRead8(kIrqSource);
  CardWrite8(kReset, 0x07);
  for (unsigned voice = 0; voice < n; ++voice) {
    CardSelectVoice(static_cast<std::uint8_t>(voice));
    CardWrite8(kRampRate, 0x1F);
    CardWrite16(kCurrentVolume, static_cast<std::uint16_t>(volumeTable[0] + 0x4E20));
  }
  // Makes the next DMA upload repeat its priming transfer.
  card.dmaPrimed = 0;
}

void CardPoke(std::uint32_t address, std::uint8_t value) {
  CardWrite16(kDramAddressLow, static_cast<std::uint16_t>(address & 0xFFFF));
  CardWrite8(kDramAddressHigh, static_cast<std::uint8_t>((address >> 16) & 0xFF));
  CardOut8(kDramData, value);
}

std::uint8_t CardPeek(std::uint32_t address) {
  CardWrite16(kDramAddressLow, static_cast<std::uint16_t>(address & 0xFFFF));
  CardWrite8(kDramAddressHigh, static_cast<std::uint8_t>((address >> 16) & 0xFF));
  return CardIn8(kDramData);
}

void CardStartTimer1() {
  // The timer counts up to overflow in 80 us steps: 256 - 0xF6 = 10 steps, or 800 us.
  CardWrite8(kTimer1Count, 0xF6);
  CardWrite8(kTimerControlRegister, 0x04);
  CardOut8(kTimerControl, 0x04);
  CardOut8(kTimerData, 0x01);
}

// Clearing the enable bit drops the pending timer interrupt, and setting it again lets the next
// one through.
void CardAcknowledgeTimer1() {
  CardWrite8(kTimerControlRegister, 0x00);
  CardWrite8(kTimerControlRegister, 0x04);
}

}  // namespace player
