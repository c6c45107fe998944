// A fresh machine with a card at 220h, and the port-level helpers a driver would use.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dma.h"
#include "platform/gus/gus.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace platform::testing {

class GusFixture : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kBase = 0x220;

  // The chip's own mix by default; the analog stage's filters only where a test asks.
  explicit GusFixture(bool lowpass = false, bool coupling = false)
      : gus(m, pic, dma, GusConfig{kBase, lowpass, coupling}) {}

  void Select(int voice) { m.Out8(kBase + 0x102, static_cast<std::uint8_t>(voice)); }
  void Write8(std::uint8_t reg, std::uint8_t value) {
    m.Out8(kBase + 0x103, reg);
    m.Out8(kBase + 0x105, value);
  }
  void Write16(std::uint8_t reg, std::uint16_t value) {
    m.Out8(kBase + 0x103, reg);
    m.Out16(kBase + 0x104, value);
  }
  std::uint8_t Read8(std::uint8_t reg) {
    m.Out8(kBase + 0x103, reg);
    return m.In8(kBase + 0x105);
  }
  std::uint16_t Read16(std::uint8_t reg) {
    m.Out8(kBase + 0x103, reg);
    const std::uint8_t low = m.In8(kBase + 0x104);
    return static_cast<std::uint16_t>(low | (m.In8(kBase + 0x105) << 8));
  }
  void Poke(std::uint32_t address, std::uint8_t value) {
    Write16(0x43, address & 0xFFFF);
    Write8(0x44, static_cast<std::uint8_t>(address >> 16));
    m.Out8(kBase + 0x107, value);
  }
  std::uint8_t Peek(std::uint32_t address) {
    Write16(0x43, address & 0xFFFF);
    Write8(0x44, static_cast<std::uint8_t>(address >> 16));
    return m.In8(kBase + 0x107);
  }
  // A 20.9 position into a high/low register pair.
  void WriteAddress(std::uint8_t high_reg, std::uint32_t position) {
    Write16(high_reg, static_cast<std::uint16_t>((position >> 16) & 0x1FFF));
    Write16(static_cast<std::uint8_t>(high_reg + 1), static_cast<std::uint16_t>(position));
  }
  // Out of reset with the DAC on, `voices` active, every voice stopped.
  void StartCard(int voices = 14) {
    Write8(0x4C, 0x00);
    Write8(0x4C, 0x01);
    Write8(0x0E, static_cast<std::uint8_t>((voices - 1) | 0xC0));
    Write8(0x4C, 0x03);
  }
  // IRQ latch set to `code` (latches enabled, line output on).
  void LatchIrq(std::uint8_t code) {
    m.Out8(kBase, 0x48);
    m.Out8(kBase + 0x0B, code);
    m.Out8(kBase, 0x08);
  }
  void LatchDma(std::uint8_t code) {
    m.Out8(kBase, 0x08);
    m.Out8(kBase + 0x0B, code);
  }

  // Lets `frames` more frames pass and brings the card up to date.
  void RunFrames(std::uint64_t frames) {
    m.AdvanceTo(gus.TimeAfterFrames(frames));
    gus.Sync();
  }
  // Everything rendered over the next `duration`, interleaved left/right.
  std::vector<std::int16_t> Capture(VirtualTime duration) {
    std::vector<AudioChunk> chunks;
    gus.DrainOutput(chunks);  // drop what came before
    m.Advance(duration);
    chunks.clear();
    gus.DrainOutput(chunks);
    std::vector<std::int16_t> out;
    for (const AudioChunk& c : chunks) out.insert(out.end(), c.samples.begin(), c.samples.end());
    return out;
  }

  Machine m;
  Pic pic{m};
  Dma dma{m};
  Gus gus;
};

// Frequency of one channel of interleaved stereo by interpolated upward zero crossings.
inline double MeasureFrequency(const std::vector<std::int16_t>& stereo, int side, double rate) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t i = 1; 2 * i + side < stereo.size(); ++i) {
    const double a = stereo[2 * (i - 1) + side];
    const double b = stereo[2 * i + side];
    if (a < 0 && b >= 0) {
      const double t = (static_cast<double>(i) - 1 + (-a) / (b - a)) / rate;
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / (last - first);
}

inline double Peak(const std::vector<std::int16_t>& stereo, int side, std::size_t skip = 0) {
  double peak = 0;
  for (std::size_t i = skip; 2 * i + side < stereo.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<double>(stereo[2 * i + side])));
  }
  return peak;
}

}  // namespace platform::testing
