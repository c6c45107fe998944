/*
 * Holds the engine's shared playback records and gives them their start values. The playback and
 * channel resets read the loaded song, so it must be in place first. Pan codes become positions on
 * the way into the channels, and a loudness factor shapes the volume table.
 */
#include "player/engine/channel_state.h"

#include "player/engine/sequencer.h"

namespace player {

std::array<ChannelState, kChannelCount> channels;
PlaybackState playback;
std::array<std::uint16_t, 257> volumeTable{};

void ResetPlaybackState() {
  PlaybackState& p = playback;
  p.globalVolume = song.initialGlobalVolume;
  // Speed 0 would freeze the song on its row, so 6 stands in for it.
  p.speed = song.initialSpeed != 0 ? song.initialSpeed : 6;
  p.tickCountdown = p.speed;
  p.tickStep = ComputeTickStep(song.initialTempo);
  p.tickPhase = 0;
  p.subTick = 0;
  p.interruptCount = 0;
  p.currentOrder = 0;
  p.row = 0;
  p.decodeRow = 0;
  p.nextOrder = 1;
  p.vibratoWave = kWaveSine;
  p.tremoloWave = kWaveSine;
  p.rowDelayActive = 0;
  p.rowDelayCount = 0;
  p.rowDelayRow = 0;
  p.masterVolume = 64;
  p.jumpPending = 0;
  p.jumpOrder = 0;
  p.breakRow = 0;
  p.prevBreakRow = 0;
  p.breakHold = 0;
  p.globalLoopPending = 0;
  p.globalLoopCount = 0;
  p.globalLoopRow = 0;
  p.cursorPattern = FarPtr{};
}

StartPan StartPanFor(std::uint8_t code, std::uint8_t separation) {
  StartPan result;
  // With bit 5 set, the low four bits pick one of 16 positions across 0..255: code 2Ch gives pan
  // 12 * 17 = 204.
  if (code & 0x20) {
    result.pan = static_cast<std::uint8_t>((code & 0x0F) * 0x11);
    result.panRegister = code;
    return result;
  }
  // With separation 64, codes 0, 1 and 2 give pans 64, 128 and 192.
  const int x = static_cast<std::int8_t>(code - 1) * static_cast<std::int8_t>(separation) + 128;
  const auto x16 = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
  result.pan = static_cast<std::uint8_t>(x16 & 0xFF);
  result.panRegister = static_cast<std::uint8_t>((x16 >> 4) & 0xFF);
  return result;
}

void ResetChannels(std::uint8_t separation) {
  for (ChannelState& c : channels) c = ChannelState{};
  for (int k = 0; k < song.usedChannels && k < kChannelCount; ++k) {
    ChannelState& c = channels[k];
    c.effect = kEffectNone;
    c.param = 0;
    c.prevEffect = kEffectNone;
    c.paramMemory = 0;
    c.pitchFactor = 0x1000;
    c.instrument = 0xFF;
    c.prevInstrument = 0xFF;
    c.period = 0x3580;
    const StartPan start = StartPanFor(song.channelPans[k], separation);
    c.pan = start.pan;
    // Equal values keep PanningStage from writing the card until the pan really moves.
    c.outPan = start.pan;
  }
}

void BuildVolumeTable(unsigned loudness) {
  const std::uint32_t b0 = kBaseVolumeTable[0];
  volumeTable[0] = static_cast<std::uint16_t>(b0);
  for (int i = 1; i <= 256; ++i) {
    // Only the distance from entry 0 is scaled: loudness 64 keeps it, 32 halves it.
    std::uint32_t v = b0 + (((kBaseVolumeTable[i] - b0) * loudness) >> 6);
    // Factors above full scale run into the card's loudest level rather than wrapping.
    if (v > 0xFFF0) v = 0xFFF0;
    volumeTable[i] = static_cast<std::uint16_t>(v);
  }
}

void ResetEngine() {
  for (ChannelState& c : channels) c = ChannelState{};
  // Also clears the interrupt rate and frequency constant, which ResetPlaybackState keeps.
  playback = PlaybackState{};
  volumeTable.fill(0);
  SetCardMuted(false);
  for (int k = 0; k < kChannelCount; ++k) SetChannelMuted(k, false);
}

}  // namespace player
