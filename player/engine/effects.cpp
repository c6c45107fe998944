#include "player/engine/effects.h"

#include <algorithm>
#include <array>

#include "player/engine/channel_state.h"
#include "player/engine/effect_list.h"
#include "player/loaders/song_model.h"

namespace player {

namespace {

struct Slot {
  EffectHandler row = nullptr;
  EffectHandler tick = nullptr;
  Memory memory = Memory::kNone;
};

void Nothing(int, std::uint8_t) {}

// Numbers without an entry (27h..7Fh, and 7Fh is the empty cell) do nothing in both halves.
std::array<Slot, 128> BuildTable() {
  std::array<Slot, 128> table;
  table.fill(Slot{&Nothing, &Nothing, Memory::kNone});
  for (const auto family : {PitchEffects(), VolumeEffects(), FlowEffects(), OtherEffects()}) {
    for (const EffectEntry& e : family) {
      Slot& s = table[e.number & 0x7F];
      s.row = e.row != nullptr ? e.row : &Nothing;
      s.tick = e.tick != nullptr ? e.tick : &Nothing;
      s.memory = e.memory;
    }
  }
  return table;
}

const std::array<Slot, 128> kTable = BuildTable();

}  // namespace

void SlideVolume(ChannelState& c, int d) {
  // A remembered parameter can be any byte, so a fine slide may ask for far more than 64.
  c.volume = c.baseVolume = static_cast<std::uint16_t>(std::clamp(c.volume + d, 0, 64));
}

void VolumeSlideStep(ChannelState& c, std::uint8_t p) {
  const int x = p >> 4, y = p & 0x0F;
  SlideVolume(c, x != 0 ? x : -y);
}

std::uint8_t Remembered(const ChannelState& c, std::uint8_t p) {
  return p != 0 ? p : c.paramMemory;
}

void RowEffect(int channel, std::uint8_t effect, std::uint8_t param, EffectColumn column) {
  const Slot& s = kTable[effect & 0x7F];
  if (s.memory == Memory::kRemembered && param == 0) {
    ChannelState& c = channels[channel];
    param = c.paramMemory;
    // The later ticks and the next row's memory see the remembered value. A volume-column
    // command must not turn the effect column's own command (a loop start, a set volume 0, a
    // portamento with its own speed) into something else.
    if (column == EffectColumn::kEffect || (c.effect == kEffectNone && c.param == 0)) {
      c.param = param;
    }
  }
  s.row(channel, param);
}

void TickEffect(int channel, std::uint8_t effect, std::uint8_t param) {
  kTable[effect & 0x7F].tick(channel, param);
}

bool EffectHasHandler(std::uint8_t effect) {
  const Slot& s = kTable[effect & 0x7F];
  return s.row != &Nothing || s.tick != &Nothing;
}

}  // namespace player
