#include "player/api/playback.h"

#include <algorithm>

#include "player/api/card.h"
#include "player/api/player.h"
#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"
#include "player/loaders/song_model.h"

namespace player {

PlaybackControl control;

namespace {

constexpr std::uint8_t kDefaultLoudness[32] = {64, 64, 64, 64, 64, 63, 63, 62, 62, 61, 61,
                                               60, 60, 59, 59, 58, 58, 58, 57, 57, 57, 56,
                                               56, 56, 56, 55, 55, 55, 55, 54, 54, 54};

constexpr const char* kServiceName = "player interrupt service";
pc::FarPtr serviceEntry;

void EndOfInterrupt() {
  pc::Out8(0xA0, 0x20);
  pc::Out8(0x20, 0x20);
}

void Service(pc::Regs& regs) {
  pc::Cli();
  if (control.cardTimerMode == 1) {
    if ((CardIn8(kIrqStatus) & 0x04) != 0) {
      CardAcknowledgeTimer1();
      EngineInterrupt();
    }
    CardRead8(kIrqSource);
    EndOfInterrupt();
    return;  // the IRET brings the interrupt flag back
  }
  EngineInterrupt();
  if (--playback.chainCountdown == 0) {
    playback.chainCountdown = kChainEvery;
    // The previous timer handler runs as if the hardware had called it and ends the
    // interrupt itself.
    pc::JumpFar(control.savedVector, regs);
    return;
  }
  EndOfInterrupt();
}

// Mask bit of an IRQ in the 16-bit mask of both controllers (slave in the high byte).
void SetIrqMasked(std::uint16_t irq, bool masked) {
  const std::uint8_t slave = pc::In8(0xA1);
  const std::uint8_t master = pc::In8(0x21);
  std::uint16_t mask = static_cast<std::uint16_t>((slave << 8) | master);
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << irq);
  mask = masked ? (mask | bit) : (mask & ~bit);
  pc::Out8(0x21, static_cast<std::uint8_t>(mask & 0xFF));
  pc::Out8(0xA1, static_cast<std::uint8_t>(mask >> 8));
}

}  // namespace

unsigned LoudnessFactor(std::uint8_t amplification, std::uint16_t usedChannels) {
  if (amplification == 255) {
    const unsigned index = usedChannels == 0 ? 0 : std::min<unsigned>(usedChannels, 32) - 1;
    return kDefaultLoudness[index];
  }
  // (a + 16) without the wrap at 256: 240..254 give the loudest factor, not the quietest.
  return std::min<unsigned>(amplification + 16u, 255);
}

pc::FarPtr ServiceEntryPoint() {
  // Registered once per machine: a fresh machine (or a fresh program's code segment) does not
  // have it at the address used before.
  if (!pc::IsRegisteredHandler(serviceEntry, kServiceName)) {
    serviceEntry = pc::RegisterHandler(kServiceName, &Service);
  }
  return serviceEntry;
}

void ResetPlaybackControl() {
  control = PlaybackControl{};
  serviceEntry = pc::FarPtr{};
}

void StartPlayback(std::uint8_t amplification, std::uint8_t separation, std::uint8_t useCardTimer) {
  // Nothing to play, no card to play it on, or already playing (a second start would save its
  // own service as the vector to restore).
  if (!control.songLoaded || !CardConfigured() || control.installed) return;

  // An IRQ above 15 has no vector; it plays from the PC timer like IRQ 0.
  const std::uint16_t irq = ultrasndConfig.irq;
  control.cardTimerMode = (useCardTimer != 0 && irq != 0 && irq <= 15) ? 1 : 0;
  playback.interruptRate = control.cardTimerMode == 1 ? kCardTimerRate : kPcTimerRate;
  BuildVolumeTable(LoudnessFactor(amplification, song.usedChannels));
  ResetPlaybackState();
  const pc::FarPtr entry = ServiceEntryPoint();

  pc::Cli();
  ResetChannels(separation);
  for (int k = 0; k < song.usedChannels && k < kChannelCount; ++k) {
    CardSetPan(static_cast<std::uint8_t>(k),
               StartPanFor(song.channelPans[k], separation).panRegister);
  }
  control.savedMixControl = CardIn8(kMixControl);
  if (control.cardTimerMode == 1) {
    CardOut8(kMixControl, 0x48 | kLineInputBit | kMicrophoneBit);
    CardOut8(kLatchControl, IrqLatchCode(irq));
    SetIrqMasked(irq, false);
    control.irq = irq;
    control.vector = IrqVector(irq);
    control.savedVector = pc::ReadVectorEntry(control.vector);
    pc::WriteVectorEntry(control.vector, entry);
    CardStartTimer1();
  } else {
    CardOut8(kMixControl, 0x00 | kLineInputBit | kMicrophoneBit);
    playback.chainCountdown = kChainEvery;
    control.vector = 0x08;
    control.savedVector = pc::ReadVectorEntry(0x08);
    pc::WriteVectorEntry(0x08, entry);
    pc::Out8(0x43, 0x36);
    pc::Out8(0x40, kPcTimerDivisor & 0xFF);
    pc::Out8(0x40, kPcTimerDivisor >> 8);
  }
  control.installed = true;
  pc::Sti();
}

void StopPlayback() {
  pc::Cli();
  if (!control.installed) {
    pc::Sti();
    return;
  }
  CardOut8(kMixControl, control.savedMixControl | kLineInputBit | kMicrophoneBit);
  if (control.cardTimerMode == 1) {
    SetIrqMasked(control.irq, true);
    pc::WriteVectorEntry(control.vector, control.savedVector);
    CardWrite8(kTimerControlRegister, 0x00);
  } else {
    pc::Out8(0x43, 0x36);
    pc::Out8(0x40, 0x00);
    pc::Out8(0x40, 0x00);
    pc::WriteVectorEntry(0x08, control.savedVector);
  }
  control.installed = false;
  pc::Sti();
  for (int k = std::min<int>(song.usedChannels, kChannelCount) - 1; k >= 0; --k) {
    CardStopVoice(static_cast<std::uint8_t>(k));
  }
  playback.interruptCount = 0;
}

}  // namespace player
