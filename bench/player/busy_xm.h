// XM modules for timing: a busy sixteen-channel song whose instruments all use volume and
// panning envelopes, fade-out and auto-vibrato, and a large one of several MB of 16-bit sample
// data for loading.
#pragma once

#include <cmath>
#include <cstdint>

#include "tools/modwriter/xm_writer.h"

namespace player_bench {

inline modwriter::XmSample BenchSample(int points, bool sixteenBit, int cycle, int loopPoints) {
  modwriter::XmSample s;
  s.sixteenBit = sixteenBit;
  const double amplitude = sixteenBit ? 20000 : 80;
  for (int i = 0; i < points; ++i) {
    s.data.push_back(static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * 3.14159265358979 * i / cycle) +
                    amplitude / 3 * std::sin(2 * 3.14159265358979 * 3 * i / cycle))));
  }
  s.loopStart = 0;
  s.loopLength = static_cast<std::uint32_t>(loopPoints);
  s.loopType = loopPoints != 0 ? 1 : 0;
  return s;
}

inline modwriter::XmModule BusyXm(int channels = 16) {
  modwriter::XmModule m;
  m.title = "busy xm";
  m.channels = channels;
  m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 4, 6};
  for (int i = 0; i < 8; ++i) {
    modwriter::XmInstrument in;
    in.name = "env";
    in.samples = {BenchSample(4096, i % 2 == 0, 32 << (i % 3), 4096),
                  BenchSample(2048, false, 32, 2048)};
    for (int n = 60; n < 96; ++n) in.keymap[n] = 1;
    in.volume.points = {{0, 0}, {4, 64}, {20, 40}, {40, 48}};
    in.volume.on = in.volume.sustain = true;
    in.volume.sustainPoint = 3;
    in.panning.points = {{0, 16}, {30, 48}, {60, 16}};
    in.panning.on = in.panning.loop = true;
    in.panning.loopEnd = 2;
    in.fadeout = static_cast<std::uint16_t>(600 + 200 * i);
    in.vibratoDepth = 6;
    in.vibratoSweep = 20;
    in.vibratoRate = static_cast<std::uint8_t>(10 + 3 * i);
    m.instruments.push_back(in);
  }
  std::uint32_t seed = 4321;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
  };
  for (int p = 0; p < 8; ++p) {
    m.patterns.emplace_back(64, channels);
    for (int row = 0; row < 64; row += 2) {
      for (int c = 0; c < channels; ++c) {
        modwriter::XmCell& cell = m.patterns[p].at(row, c);
        if (next(5) == 0) {
          cell.note = 97;  // key off: the fade-out runs
          continue;
        }
        cell = modwriter::XmNote(static_cast<std::uint8_t>(25 + next(60)),
                                 static_cast<std::uint8_t>(1 + (c + p) % 8),
                                 static_cast<std::uint8_t>(0x10 + 20 + next(45)));
      }
    }
  }
  return m;
}

// Eight instruments of one 16-bit sample each, 512 KiB long with a loop that ends at 96 KiB:
// 4 MiB of data read and decoded, 768 KiB of it sent.
inline modwriter::XmModule LargeXm() {
  modwriter::XmModule m = BusyXm(16);
  for (modwriter::XmInstrument& in : m.instruments) {
    in.samples = {BenchSample(256 * 1024, true, 64, 48 * 1024)};
    in.keymap.fill(0);
  }
  return m;
}

}  // namespace player_bench
