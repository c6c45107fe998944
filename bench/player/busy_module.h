// A busy four-channel MOD for timing: eight patterns with a note on every channel every other
// row, four looped samples of different lengths, arpeggios, speed and tempo changes.
#pragma once

#include <cstdint>

#include "tools/modwriter/mod_writer.h"

namespace player_bench {

inline modwriter::Module BusyModule(int channels = 4) {
  modwriter::Module m;
  m.title = "busy";
  m.channels = channels;
  m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 4, 6};
  const int lengths[4] = {32, 256, 1024, 4000};
  for (int s = 0; s < 4; ++s) {
    modwriter::Sample sample;
    sample.name = "wave";
    sample.data =
        s == 3 ? modwriter::SawWave(lengths[s], 90) : modwriter::SineWave(lengths[s], 100);
    sample.volume = static_cast<std::uint8_t>(40 + 8 * s);
    sample.loopLength = static_cast<std::uint32_t>(lengths[s]);
    sample.finetune = s - 2;
    m.samples.push_back(sample);
  }
  std::uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
  };
  for (int p = 0; p < 8; ++p) {
    m.patterns.emplace_back(channels);
    for (int row = 0; row < 64; row += 2) {
      for (int c = 0; c < channels; ++c) {
        const std::uint8_t note = static_cast<std::uint8_t>((3 + next(3)) * 16 + next(12));
        modwriter::Cell cell{modwriter::AmigaPeriod(note),
                             static_cast<std::uint8_t>(1 + (c + p) % 4), 0, 0};
        if (next(4) == 0) cell = {cell.period, cell.instrument, 0x0, 0x37};  // arpeggio
        if (next(6) == 0)
          cell = {cell.period, cell.instrument, 0xC, static_cast<std::uint8_t>(next(65))};
        m.patterns[p].at(row, c) = cell;
      }
    }
    m.patterns[p].at(0, 0).effect = 0xF;
    m.patterns[p].at(0, 0).param = static_cast<std::uint8_t>(p % 2 == 0 ? 6 : 0x7D + 4 * p);
  }
  return m;
}

}  // namespace player_bench
