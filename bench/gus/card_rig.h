// The card on a bare machine, with the three-access register writes and reads a driver makes,
// for the card's benchmarks to set up what they measure.
#pragma once

#include <cstdint>

#include "platform/dma.h"
#include "platform/gus/gus.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace platform {

inline constexpr std::uint16_t kBase = 0x220;

struct CardRig {
  Machine m;
  Pic pic{m};
  Dma dma{m};
  Gus gus{m, pic, dma, GusConfig{kBase, true}};

  void Write8(std::uint8_t reg, std::uint8_t v) {
    m.Out8(kBase + 0x103, reg);
    m.Out8(kBase + 0x105, v);
  }
  void Write16(std::uint8_t reg, std::uint16_t v) {
    m.Out8(kBase + 0x103, reg);
    m.Out16(kBase + 0x104, v);
  }
  std::uint8_t Read8(std::uint8_t reg) {
    m.Out8(kBase + 0x103, reg);
    return m.In8(kBase + 0x105);
  }
};

}  // namespace platform
