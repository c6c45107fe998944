// Panning, sample offset, multi retrigger and the envelope position; the filter (10h) and 1Fh
// have no audible effect and no entry.
#include <algorithm>

#include "player/engine/effect_list.h"
#include "player/engine/envelopes.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

void SetPanningRow(int k, std::uint8_t p) {
  channels[k].pan = p;
}

// 09h acts only on a row whose note started: the voice then restarts 256 x p points in. An
// offset at or past the sample's end plays from the start, or (XM) leaves the note silent.
void SampleOffsetRow(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  if (c.triggered != 1) return;
  if (p == 0) {
    p = c.paramMemory;
    c.param = p;
  }
  const std::uint32_t offset = 256u * p;
  if (offset < c.endOffset) {
    c.sampleOffset = static_cast<std::uint16_t>(offset);
    return;
  }
  c.sampleOffset = 0;
  if (song.offsetStopsVoice == 1) c.voiceAction = kVoiceReposition;
}

// 18h: x = 0 slides left by y, else right by x.
void PanningSlideTick(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  const int x = p >> 4, y = p & 0x0F;
  c.pan = static_cast<std::uint8_t>(x == 0 ? std::max(c.pan - y, 0) : std::min(c.pan + x, 255));
}

// 19h: every y ticks the voice restarts from the sample's start and the volume changes by
// the rule of x. The count runs on across consecutive retrigger rows; the remembered
// parameter is used but not written back.
void RetriggerStep(int k, std::uint8_t p) {
  ChannelState& c = channels[k];
  p = Remembered(c, p);
  ++c.retrigCount;
  if (c.retrigCount < (p & 0x0F)) return;
  c.retrigCount = 0;
  c.voiceAction = kVoiceRestart;
  const int v = c.volume;
  int to = v;
  switch (p >> 4) {
    case 0x1:
      to = v - 1;
      break;
    case 0x2:
      to = v - 2;
      break;
    case 0x3:
      to = v - 4;
      break;
    case 0x4:
      to = v - 8;
      break;
    case 0x5:
      to = v - 16;
      break;
    case 0x6:
      to = v * 2 / 3;
      break;
    case 0x7:
      to = v / 2;
      break;
    case 0x9:
      to = v + 1;
      break;
    case 0xA:
      to = v + 2;
      break;
    case 0xB:
      to = v + 4;
      break;
    case 0xC:
      to = v + 8;
      break;
    case 0xD:
      to = v + 16;
      break;
    case 0xE:
      to = v * 3 / 2;
      break;
    case 0xF:
      to = v * 2;
      break;
    default:
      break;  // 0 and 8: no change
  }
  SlideVolume(c, to - v);
}

void RetriggerRow(int k, std::uint8_t p) {
  if (channels[k].prevEffect == kEffectRetrigger) RetriggerStep(k, p);
}

void SetEnvelopePositionRow(int k, std::uint8_t p) {
  SetEnvelopePosition(k, p);
}

constexpr EffectEntry kOther[] = {
    {kEffectSetPanning, &SetPanningRow, nullptr},
    {kEffectSampleOffset, &SampleOffsetRow, nullptr},
    {kEffectPanningSlide, nullptr, &PanningSlideTick, Memory::kRemembered},
    {kEffectRetrigger, &RetriggerRow, &RetriggerStep},
    {kEffectSetEnvelopePosition, &SetEnvelopePositionRow, nullptr},
};

}  // namespace

std::span<const EffectEntry> OtherEffects() {
  return kOther;
}

}  // namespace player
