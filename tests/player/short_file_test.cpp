// A module cut short plays nothing stale: what the file did not deliver is empty data, not
// what the scratch area held from the song before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gus/gus.h"
#include "player/api/player.h"
#include "player/api/song_summary.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tests/player/player_songs.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

// Loud notes on every row of two patterns and a long noisy sample: a song that leaves the
// scratch area full of notes and sample points.
modwriter::Module BusySong() {
  modwriter::Module m;
  m.title = "busy";
  m.channels = 4;
  m.orders = {0, 1};
  for (int p = 0; p < 2; ++p) {
    m.patterns.emplace_back(4);
    for (int row = 0; row < modwriter::kRows; ++row) {
      for (int c = 0; c < 4; ++c) m.patterns[p].at(row, c) = {428, 1, 0xC, 0x40};
    }
  }
  modwriter::Sample s;
  s.data.resize(20000);
  for (std::size_t i = 0; i < s.data.size(); ++i) {
    s.data[i] = static_cast<std::int8_t>(40 + (i * 7919) % 80);
  }
  s.loopLength = 20000;
  m.samples.push_back(s);
  return m;
}

std::vector<std::uint8_t> HeaderOnly(const modwriter::Module& m) {
  std::vector<std::uint8_t> bytes = modwriter::WriteMod(m);
  bytes.resize(1084);
  return bytes;
}

TEST(ShortFileTest, WhatWasNotReadIsEmptyPatternsSilentSamplesAndSilence) {
  for (const std::uint8_t useDma : {1, 0}) {
    SCOPED_TRACE(useDma ? "DMA" : "programmed I/O");
    player_test::PlayerPc pc;
    pc.WriteFile("1.mod", modwriter::WriteMod(BusySong()));
    pc.WriteFile("2.mod", HeaderOnly(BusySong()));
    pc.Run([&] {
      SetPlayerIrq(UltrasndIrq());
      SetPlayerDma(UltrasndDma());
      SetPlayerPort(UltrasndPort());
      ASSERT_EQ(LoadModule("1.mod", 0, useDma), 0);
      StartPlayback(255, 0, 1);
      pc.machine().Advance(platform::kNanosPerSecond / 2);
      StopPlayback();
      FreeModule();

      // The magazine's tune switch, onto a file that ends behind its header.
      ASSERT_EQ(LoadModule("2.mod", 0, useDma), 6);
      std::array<PatternCell, kMaxChannels> cells;
      int filled = 0;
      for (int p = 0; p < 2; ++p) {
        for (int row = 0; row < 64; ++row) {
          ASSERT_TRUE(ReadRow(p, row, cells));
          for (int c = 0; c < 4; ++c) {
            filled += cells[c].note != kNoNote || cells[c].instrument != kNoInstrument ||
                      cells[c].volume != kNoVolume || cells[c].effect != kNoEffect;
          }
        }
      }
      EXPECT_EQ(filled, 0) << "cells that the file never held";
      const InstrumentSummary first = SummarizeInstrument(0);
      ASSERT_EQ(first.sampleCount, 1);
      // The points and the one behind them, which the card reads as the last point's
      // neighbour on every pass of the loop.
      int nonZero = 0;
      for (std::uint32_t i = 0; i <= first.sample.end; ++i) {
        nonZero += pc.gus()->DramByte(first.sample.cardAddress + i) != 0;
      }
      EXPECT_EQ(nonZero, 0) << "sample points that the file never held";

      std::vector<platform::AudioChunk> chunks;
      pc.gus()->DrainOutput(chunks);
      chunks.clear();
      StartPlayback(255, 0, 1);
      pc.machine().Advance(platform::kNanosPerSecond);
      pc.gus()->DrainOutput(chunks);
      StopPlayback();
      FreeModule();
      int loudest = 0;
      for (const platform::AudioChunk& c : chunks) {
        for (std::int16_t v : c.samples) loudest = std::max(loudest, std::abs(int{v}));
      }
      EXPECT_EQ(loudest, 0) << "the header-only song is heard";
    });
  }
}

}  // namespace
}  // namespace player
