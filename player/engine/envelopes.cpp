#include "player/engine/envelopes.h"

#include <algorithm>

#include "player/engine/channel_state.h"
#include "player/engine/tables.h"

namespace player {

namespace {

constexpr std::uint8_t kEnvelopeOn = 0x01;
constexpr std::uint8_t kEnvelopeSustain = 0x02;
constexpr std::uint8_t kEnvelopeLoop = 0x04;
constexpr std::uint8_t kSweepDone = 0xFF;

// One envelope's fields in the channel record, so that the volume and the panning envelope
// share one step.
struct EnvelopeRef {
  std::uint8_t flags;
  std::uint8_t points;
  std::uint8_t sustain;
  std::uint8_t loopStart;
  std::uint8_t loopEnd;
  const std::array<std::uint16_t, kEnvelopePoints>& x;
  const std::array<std::uint8_t, kEnvelopePoints>& y;
  std::uint16_t& pos;
  std::uint8_t& index;
  std::uint8_t& value;
  std::uint8_t empty;  // the value of an envelope that is on but has no points
};

EnvelopeRef VolumeEnvelope(ChannelState& c) {
  return {c.volEnvFlags,
          c.volEnvPoints,
          c.volEnvSustain,
          c.volEnvLoopStart,
          c.volEnvLoopEnd,
          c.volEnvX,
          c.volEnvY,
          c.volEnvPos,
          c.volEnvIndex,
          c.volEnvValue,
          64};
}

EnvelopeRef PanningEnvelope(ChannelState& c) {
  return {c.panEnvFlags,
          c.panEnvPoints,
          c.panEnvSustain,
          c.panEnvLoopStart,
          c.panEnvLoopEnd,
          c.panEnvX,
          c.panEnvY,
          c.panEnvPos,
          c.panEnvIndex,
          c.panEnvValue,
          32};
}

int PointCount(const EnvelopeRef& e) {
  return std::min<int>(e.points, kEnvelopePoints);
}

void StepEnvelope(EnvelopeRef e, bool keyOff) {
  const int n = PointCount(e);
  // No points: nothing to read. The envelope then changes nothing (full volume, no panning
  // move).
  if (n == 0) {
    e.value = e.empty;
    return;
  }
  if (e.index >= n) e.index = static_cast<std::uint8_t>(n - 1);
  // The loop test comes before the sustain test: a sustain point that is also the loop end
  // loops and never holds.
  if ((e.flags & kEnvelopeLoop) && e.index == e.loopEnd && e.loopStart < n) {
    e.index = e.loopStart;
    e.pos = e.x[e.index];
  }
  if (!keyOff && (e.flags & kEnvelopeSustain) && e.index == e.sustain) {
    e.value = e.y[e.index];
    return;
  }
  ++e.pos;
  // With rising positions this is the step onto the next point when the position reaches it;
  // a position that does not rise is passed over at once instead of never.
  if (e.index + 1 < n && e.pos >= e.x[e.index + 1]) ++e.index;
  const int j = e.index;
  if (j + 1 == n) {
    --e.pos;
    e.value = e.y[j];
    return;
  }
  const int d = e.x[j + 1] - e.x[j];
  if (d <= 0) {
    e.value = e.y[j];
    return;
  }
  const int v = e.y[j] + ((e.y[j + 1] - e.y[j]) * (e.pos - e.x[j])) / d;
  e.value = static_cast<std::uint8_t>(std::clamp(v, 0, 64));
}

void KeyOffFade(ChannelState& c) {
  if (c.keyOff != 1) return;
  if (c.volEnvFlags & kEnvelopeOn) {
    if (c.fadeoutVolume < c.fadeoutSpeed) {
      c.keyOff = 0;
      c.fadeoutVolume = 0;
      c.volume = c.baseVolume = 0;
    } else {
      c.fadeoutVolume = static_cast<std::uint16_t>(c.fadeoutVolume - c.fadeoutSpeed);
    }
  } else {
    c.volume = c.baseVolume = 0;  // a key off cuts a plain instrument's note
  }
}

void AutoVibrato(ChannelState& c) {
  c.autoVibDelta = 0;
  if (c.autoVibDepth == 0) return;
  c.autoVibPos = static_cast<std::uint8_t>(c.autoVibPos + c.autoVibRate);
  const std::size_t wave = c.autoVibWave < kWaveforms.size() ? c.autoVibWave : 0;
  std::int32_t v = kWaveforms[wave][c.autoVibPos] * c.autoVibDepth;
  if (c.autoVibSweep != 0 && c.autoVibSweepPos != kSweepDone) {
    bool whole = false;
    if (c.keyOff != 1) {
      ++c.autoVibSweepPos;
      if (c.autoVibSweepPos >= c.autoVibSweep) {
        c.autoVibSweepPos = kSweepDone;
        whole = true;
      }
    }
    // During a key off the sweep stands still (at 0 after the key off restarted it).
    if (!whole) v = v * c.autoVibSweepPos / c.autoVibSweep;
  }
  c.autoVibDelta = v >> 8;
}

// Position `t` of one envelope; the index follows, the value at the next step.
void PlaceEnvelope(EnvelopeRef e, std::uint8_t t) {
  const int n = PointCount(e);
  if (n <= 1) {
    // One point (or none): there is nowhere to go but that point.
    e.pos = n == 1 ? std::min<std::uint16_t>(t, e.x[0]) : t;
    e.index = 0;
    return;
  }
  if (t >= e.x[n - 1]) {
    e.pos = static_cast<std::uint16_t>(e.x[n - 1] - 1);
    e.index = static_cast<std::uint8_t>(n - 2);
    return;
  }
  e.pos = t;
  e.index = 0;
  for (int i = n - 1; i >= 1; --i) {
    if (e.x[i] <= t) {
      e.index = static_cast<std::uint8_t>(i);
      break;
    }
  }
}

}  // namespace

void EnvelopeStep(int channel) {
  ChannelState& c = channels[channel];
  KeyOffFade(c);
  if (c.multiSample != 1) return;
  AutoVibrato(c);
  const bool keyOff = c.keyOff == 1;
  if (c.volEnvFlags & kEnvelopeOn) StepEnvelope(VolumeEnvelope(c), keyOff);
  if (c.panEnvFlags & kEnvelopeOn) StepEnvelope(PanningEnvelope(c), keyOff);
}

// The flags are not looked at: the positions of an envelope that is off are set as well.
void SetEnvelopePosition(int channel, std::uint8_t tick) {
  ChannelState& c = channels[channel];
  PlaceEnvelope(VolumeEnvelope(c), tick);
  PlaceEnvelope(PanningEnvelope(c), tick);
}

}  // namespace player
