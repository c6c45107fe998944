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

// The busy module with an effect in every cell of every row: the MOD commands 0..F and E0..EF
// in turn, with parameters that keep the song running (loops and delays short, speed and tempo
// near the start values, a break on every pattern's last row, a jump back
// to the start on the last pattern's).
inline modwriter::Module EveryEffectModule(int channels = 4) {
  modwriter::Module m = BusyModule(channels);
  struct Command {
    std::uint8_t effect, param;
  };
  static constexpr Command kCommands[] = {
      {0x0, 0x47}, {0x1, 0x03}, {0x2, 0x03}, {0x3, 0x08}, {0x4, 0x46}, {0x5, 0x02},
      {0x6, 0x20}, {0x7, 0x38}, {0x8, 0x60}, {0x9, 0x01}, {0xA, 0x02}, {0xC, 0x30},
      {0xE, 0x11}, {0xE, 0x21}, {0xE, 0x31}, {0xE, 0x41}, {0xE, 0x52}, {0xE, 0x71},
      {0xE, 0x84}, {0xE, 0x92}, {0xE, 0xA1}, {0xE, 0xB1}, {0xE, 0xC4}, {0xE, 0xD2},
      {0xE, 0xE1}, {0xE, 0x01}, {0xE, 0xF0}, {0xF, 0x06}, {0xF, 0x80}, {0x0, 0x37}};
  constexpr int kCount = sizeof kCommands / sizeof kCommands[0];
  int next = 0;
  for (std::size_t i = 0; i < m.patterns.size(); ++i) {
    modwriter::Pattern& p = m.patterns[i];
    for (int row = 0; row < 63; ++row) {
      for (int c = 0; c < channels; ++c) {
        modwriter::Cell& cell = p.at(row, c);
        const Command& k = kCommands[next++ % kCount];
        cell.effect = k.effect;
        cell.param = k.param;
      }
    }
    // A loop of its own on the last channel: rows 8..12 twice.
    p.at(8, channels - 1).effect = 0xE;
    p.at(8, channels - 1).param = 0x60;
    p.at(12, channels - 1).effect = 0xE;
    p.at(12, channels - 1).param = 0x61;
    p.at(63, 0) = {0, 0, 0xD, 0x00};
    if (i + 1 == m.patterns.size()) p.at(63, 1) = {0, 0, 0xB, 0x00};
  }
  return m;
}

}  // namespace player_bench
