#include "player/engine/volume_column.h"

#include "player/engine/effects.h"
#include "player/loaders/effect_numbers.h"

namespace player {

namespace {

// How a command's low nibble x becomes the handler's parameter.
enum class Scale : std::uint8_t { kNibble, kHigh, kPan };

struct Half {
  std::uint8_t effect = kEffectNone;  // kEffectNone: nothing in this half
  Scale scale = Scale::kNibble;
};

struct Command {
  Half row;
  Half tick;
};

// By the high nibble of the column: 4x, and F0h..FEh, do nothing.
constexpr Command kCommands[16] = {
    {},
    {},
    {},
    {},
    {},
    {{kEffectVolumeSlide, Scale::kNibble}, {kEffectVolumeSlide, Scale::kNibble}},  // 5x down
    {{kEffectVolumeSlide, Scale::kHigh}, {kEffectVolumeSlide, Scale::kHigh}},      // 6x up
    {{kEffectFineVolumeDown, Scale::kNibble}, {}},                                 // 7x
    {{kEffectFineVolumeUp, Scale::kNibble}, {}},                                   // 8x
    {{kEffectVibrato, Scale::kHigh}, {}},                                  // 9x vibrato speed
    {{kEffectVibrato, Scale::kNibble}, {kEffectVibrato, Scale::kNibble}},  // Ax vibrato
    {{kEffectSetPanning, Scale::kPan}, {}},                                // Bx
    {{}, {kEffectPanningSlide, Scale::kNibble}},                           // Cx left
    {{}, {kEffectPanningSlide, Scale::kHigh}},                             // Dx right
    {{kEffectTonePorta, Scale::kHigh}, {kEffectTonePorta, Scale::kHigh}},  // Ex
    {},
};

std::uint8_t Param(Scale scale, std::uint8_t x) {
  switch (scale) {
    case Scale::kHigh:
      return static_cast<std::uint8_t>(x * 16);
    case Scale::kPan:
      return static_cast<std::uint8_t>(x * 17);
    default:
      return x;
  }
}

bool IsCommand(std::uint8_t v) {
  return v >= 0x41 && v <= 0xEF;
}

}  // namespace

void VolumeColumnRow(int channel, std::uint8_t v) {
  if (!IsCommand(v)) return;
  const Half& h = kCommands[v >> 4].row;
  if (h.effect == kEffectNone) return;
  RowEffect(channel, h.effect, Param(h.scale, v & 0x0F), EffectColumn::kVolume);
}

void VolumeColumnTick(int channel, std::uint8_t v) {
  if (!IsCommand(v)) return;
  const Half& h = kCommands[v >> 4].tick;
  if (h.effect == kEffectNone) return;
  TickEffect(channel, h.effect, Param(h.scale, v & 0x0F));
}

}  // namespace player
