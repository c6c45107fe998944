// Fixtures for the player's tests on a bare machine: the machine alone, with a recorder at the
// card's ports, and with a song built directly in memory (packed row by row and started without
// the loader or the card layer, then driven tick by tick).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/engine/sequencer.h"
#include "player/engine/tables.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"

namespace player_test {

inline player::PatternCell Cell(std::uint8_t note, std::uint8_t instrument,
                                std::uint8_t effect = player::kNoEffect, std::uint8_t param = 0) {
  player::PatternCell c;
  c.note = note;
  c.instrument = instrument;
  c.effect = effect;
  c.param = param;
  return c;
}

inline player::PatternCell Effect(std::uint8_t effect, std::uint8_t param) {
  return Cell(player::kNoNote, player::kNoInstrument, effect, param);
}

// One row of a pattern: cells by channel.
using Row = std::map<int, player::PatternCell>;

// A bare machine (memory and a port bus, no devices) bound for the player, the player reset.
class BareMachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Bind(&machine_);
    player::ResetPlayer();
  }
  void TearDown() override { pc::Bind(nullptr); }

  platform::Machine machine_;
};

// That machine with a recorder at the card's ports (220h and 320h) whose reads give 0.
class CardRecorderFixture : public BareMachineFixture {
 protected:
  void SetUp() override {
    machine_.MapPorts(0x220, 0x22F, &tap_);
    machine_.MapPorts(0x320, 0x32F, &tap_);
    tap_.reader = [](std::uint16_t) { return std::uint8_t{0}; };
    BareMachineFixture::SetUp();
  }

  // The register writes the recorder saw at the card at 220h.
  std::vector<RegisterWrite> CardRegisterWrites() const {
    return DecodeRegisterWrites(tap_.log, 0x220);
  }

  PortTap tap_{nullptr};
};

// On that machine, a song of `channelCount_` channels with MOD limits, speed 6 and tempo 125,
// one instrument with one plain sample (`sample_`) at card address 1000h, and patterns packed
// one after the other from 0000:6000 (`store_`).
class MemorySongFixture : public CardRecorderFixture {
 protected:
  void SetUp() override {
    CardRecorderFixture::SetUp();
    using player::song;
    song.periodMin = 4;
    song.periodMax = 27392;
    song.initialSpeed = 6;
    song.initialTempo = 125;
    song.initialGlobalVolume = 64;
    song.patternRows.fill(63);
    song.instrumentCount = 1;
    song.instruments[0] = pc::FarPtr{0, 0x5000};
    pc::Poke8(pc::Offset(song.instruments[0], player::instrument_record::kSampleCount), 1);
    sample_.cardAddress = 0x1000;
    sample_.end = 100;
    sample_.length = 100;
    sample_.volume = 40;
    sample_.c4Speed = 8363;
    sample_.pitchFactor = 4096;
    sample_.pan = 128;
    player::WriteSampleRecord(player::SampleRecordAt(0, 0), sample_);
  }

  // Stores pattern `number` with `rows` rows; rows not given are empty.
  void Pattern(int number, int rows, const std::map<int, Row>& cells) {
    using player::song;
    song.patternRows[number] = static_cast<std::uint8_t>(rows - 1);
    song.patterns[number] = store_;
    for (int r = 0; r < rows; ++r) {
      const auto row = cells.find(r);
      if (row != cells.end()) {
        for (const auto& [channel, cell] : row->second) player::rowBuffer[channel] = cell;
      }
      player::PackRow(store_, channelCount_);
      store_ = player::Normalize(store_);
    }
  }

  // Starts the song on `orders` at the card timer's interrupt rate.
  void Start(const std::vector<std::uint8_t>& orders) {
    using player::playback;
    using player::song;
    song.orderCount = static_cast<std::uint16_t>(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) song.orders[i] = orders[i];
    song.usedChannels = static_cast<std::uint16_t>(channelCount_);
    playback.interruptRate = 1250;
    playback.frequencyConstant = player::kFrequencyConstants[channelCount_];
    player::BuildVolumeTable(64);
    player::ResetPlaybackState();
    player::ResetChannels(0);
  }

  // Runs ticks until `rows` row ticks have run; returns (order, beatRow) of each.
  std::vector<std::pair<int, int>> PlayRows(int rows) {
    std::vector<std::pair<int, int>> seen;
    for (int t = 0; t < 10'000 && static_cast<int>(seen.size()) < rows; ++t) {
      const std::uint32_t before = player::RowTickCount();
      player::RunTick();
      if (player::RowTickCount() != before) {
        seen.emplace_back(player::playback.currentOrder, player::playback.beatRow);
      }
    }
    return seen;
  }

  int channelCount_ = 4;
  player::SampleRecord sample_;
  pc::FarPtr store_{0, 0x6000};
};

}  // namespace player_test
