// Where the card sits: base port, DMA channel and IRQ, read from the ULTRASND variable of the
// program's DOS environment and stored by the setters of the player interface.
#pragma once

#include <array>
#include <cstdint>

namespace player {

struct UltrasndConfig {
  std::uint16_t port = 0x220;
  std::uint16_t dma = 0;  // 0: no DMA channel, uploads by port writes
  std::uint16_t irq = 0;  // 0: no card interrupt, playback from the PC timer
};

extern UltrasndConfig ultrasndConfig;

// The value of ULTRASND, at most 12 characters, zero-terminated; empty when the variable is
// missing or empty. Each reader refills it.
extern std::array<char, 13> ultrasndValue;
void ReadUltrasndValue();

}  // namespace player
