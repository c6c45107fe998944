// A module rendered through the whole player and the emulated card, and measurements of the
// sound: pitch from zero crossings, loudness as RMS, both over a stretch of time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "tests/player/player_pc.h"

namespace player_test {

struct RenderedSound {
  std::vector<double> left, right;
  double rate = 0;
  std::array<std::uint16_t, 257> volumeTable{};  // the working table the start built
};

// Linear gain of a card volume value: (256 + mantissa) x 2^exponent, as the card's mixer.
inline double CardGain(std::uint16_t v16) {
  const int v12 = v16 >> 4;
  return (256 + (v12 & 0xFF)) * std::ldexp(1.0, v12 >> 8);
}

// The card's output from StartPlayback on, for `seconds` of virtual time.
inline RenderedSound RenderModule(const std::vector<std::uint8_t>& file, double seconds) {
  PlayerPc pc;
  pc.WriteFile("song.mod", file);
  RenderedSound out;
  pc.Run([&] {
    player::SetPlayerIrq(player::UltrasndIrq());
    player::SetPlayerDma(player::UltrasndDma());
    player::SetPlayerPort(player::UltrasndPort());
    ASSERT_EQ(player::LoadModule("song.mod", 0, 1), 0);
    std::vector<platform::AudioChunk> chunks;
    pc.gus()->DrainOutput(chunks);  // everything before the start
    player::StartPlayback(255, 0, 1);
    out.volumeTable = player::volumeTable;
    pc.machine().Advance(static_cast<std::int64_t>(seconds * platform::kNanosPerSecond));
    chunks.clear();
    pc.gus()->DrainOutput(chunks);
    for (const platform::AudioChunk& c : chunks) {
      out.rate = c.rate;
      for (std::size_t i = 0; i < c.frames(); ++i) {
        out.left.push_back(c.samples[2 * i]);
        out.right.push_back(c.samples[2 * i + 1]);
      }
    }
    player::StopPlayback();
    player::FreeModule();
  });
  return out;
}

// Frequency of one side in [from, to) seconds, from its rising zero crossings.
inline double MeasuredPitch(const std::vector<double>& s, double rate, double from, double to) {
  const auto a = static_cast<std::size_t>(from * rate);
  const auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) {
        first = t;
      } else {
        ++crossings;
      }
      last = t;
    }
  }
  if (crossings < 2) return 0;
  return crossings * rate / (last - first);
}

inline double Rms(const std::vector<double>& s, double rate, double from, double to) {
  const auto a = static_cast<std::size_t>(from * rate);
  const auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += s[i] * s[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

}  // namespace player_test
