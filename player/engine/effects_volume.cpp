// Volume effects: slides, set volume, tremolo, tremor, note cut and the song's global volume.
#include <algorithm>

#include "player/engine/effect_list.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

// 07h.
void TremoloRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (p == 0) return;
  c.tremSpeed = static_cast<std::uint8_t>(4 * (p >> 4));
  c.tremDepth = p & 0x0F;
}

// Tremolo moves only `volume` around `baseVolume`.
void TremoloTick(int k, std::uint8_t) {
  ChannelState& c = channels[k];
  c.tremPos = static_cast<std::uint8_t>(c.tremPos + c.tremSpeed);
  const int swing = (kWaveforms[playback.tremoloWave][c.tremPos] * c.tremDepth) >> 6;
  c.volume = static_cast<std::uint16_t>(std::clamp(c.baseVolume + swing, 0, 64));
}

// 0Ah on the row tick slides only in songs with fast volume slides, the low nibble first.
void VolumeSlideRow(int k, std::uint8_t p) {
  if (song.fastVolumeSlides != 1) return;
  const int x = p >> 4, y = p & 0x0F;
  SlideVolume(channels[k], y != 0 ? -y : x);
}
void VolumeSlideTick(int k, std::uint8_t p) {
  VolumeSlideStep(channels[k], p);
}

void SetVolumeRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  c.volume = c.baseVolume = std::min<std::uint8_t>(p, 64);
}

// 17h: the tables as for the vibrato waveform (parameters 4..15 by their low two bits).
void TremoloWaveformRow(int, std::uint8_t p) {
  playback.tremoloWave = static_cast<std::uint8_t>(p & 3);
}

void FineVolumeUpRow(int k, std::uint8_t p) {
  SlideVolume(channels[k], p);
}
void FineVolumeDownRow(int k, std::uint8_t p) {
  SlideVolume(channels[k], -p);
}

// 1Ch: the cut leaves baseVolume, so a later volume slide starts from the old level.
void NoteCutTick(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (p != 0 && c.rowTick >= p) c.volume = 0;
}

// 20h: x ticks sounding, y ticks silent, over and over; a tremor that goes on from the
// previous row keeps its phase and the volume it began with.
void TremorRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (p != 0) {
    c.tremorOnTime = p >> 4;
    c.tremorOffTime = p & 0x0F;
  }
  if (c.prevEffect != kEffectTremor) {
    c.tremorVolume = c.volume;
    c.tremorOn = 1;
    c.tremorCount = 0;
  }
}

void TremorTick(int k, std::uint8_t) {
  ChannelState& c = channels[k];
  std::uint8_t count = static_cast<std::uint8_t>(c.tremorCount + 1);
  if (c.tremorOn == 1) {
    c.volume = c.baseVolume = c.tremorVolume;
    if (count >= c.tremorOnTime) {
      count = 0;
      c.tremorOn = 0;
    }
  } else {
    c.volume = c.baseVolume = 0;
    if (count >= c.tremorOffTime) {
      count = 0;
      c.tremorOn = 1;
    }
  }
  c.tremorCount = count;
}

void SetGlobalVolumeRow(int, std::uint8_t p) {
  playback.globalVolume = std::min<std::uint8_t>(p, 64);
}

void GlobalVolumeSlideTick(int, std::uint8_t p) {
  const int x = p >> 4, y = p & 0x0F;
  const int v = playback.globalVolume;
  playback.globalVolume =
      static_cast<std::uint16_t>(x != 0 ? std::min(v + x, 64) : std::max(v - y, 0));
}

constexpr EffectEntry kVolume[] = {
    {kEffectTremolo, &TremoloRow, &TremoloTick},
    {kEffectVolumeSlide, &VolumeSlideRow, &VolumeSlideTick, Memory::kRemembered},
    {kEffectSetVolume, &SetVolumeRow, nullptr},
    {kEffectTremoloWaveform, &TremoloWaveformRow, nullptr},
    {kEffectFineVolumeUp, &FineVolumeUpRow, nullptr, Memory::kRemembered},
    {kEffectFineVolumeDown, &FineVolumeDownRow, nullptr, Memory::kRemembered},
    {kEffectNoteCut, nullptr, &NoteCutTick},
    {kEffectTremor, &TremorRow, &TremorTick},
    {kEffectSetGlobalVolume, &SetGlobalVolumeRow, nullptr},
    {kEffectGlobalVolumeSlide, nullptr, &GlobalVolumeSlideTick, Memory::kRemembered},
};

}  // namespace

std::span<const EffectEntry> VolumeEffects() {
  return kVolume;
}

}  // namespace player
