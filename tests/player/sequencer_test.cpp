// The sequencer: its tick schedule, the card writes of the two passes, and the order and row
// flow of loaded songs.
#include "player/engine/sequencer.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "player/api/card.h"
#include "player/api/player.h"
#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"
#include "tests/player/player_songs.h"

namespace player {
namespace {

using player_test::DecodeRegisterWrites;
using player_test::PortAccess;
using player_test::PortTap;
using player_test::RegisterWrite;

// A bare machine: a recorder at the card's ports and a song without patterns.
class EngineTest : public player_test::CardRecorderFixture {
 protected:
  void SetUp() override {
    CardRecorderFixture::SetUp();
    song.orderCount = 1;
    song.patternRows.fill(63);
    song.periodMin = 4;
    song.periodMax = 27392;
    song.initialSpeed = 6;
    song.initialTempo = 125;
    song.initialGlobalVolume = 64;
    // One instrument with one sample, so that channels have something valid to play.
    song.instrumentCount = 1;
    song.instruments[0] = FarPtr{0, 0x5000};
    pc::Poke8(pc::Offset(song.instruments[0], instrument_record::kSampleCount), 1);
  }
  void Start(std::uint16_t usedChannels, std::uint16_t rate) {
    song.usedChannels = usedChannels;
    playback.interruptRate = rate;
    playback.frequencyConstant = kFrequencyConstants[usedChannels];
    BuildVolumeTable(64);
    ResetPlaybackState();
    ResetChannels(0);
  }
};

TEST_F(EngineTest, TicksComeAtTheTempoAndThePassesFollowThem) {
  struct Case {
    std::uint16_t rate;
    std::uint16_t channels;
    std::uint32_t first, every;
  };
  for (const Case c : {Case{1250, 1, 26, 25}, {1000, 2, 21, 20}, {1250, 32, 26, 25}}) {
    Start(c.channels, c.rate);
    for (int k = 0; k < c.channels; ++k) channels[k].instrument = 0;
    std::vector<std::uint32_t> ticks;
    std::vector<std::uint32_t> passes;  // interrupts that ran a voice update pass
    for (int i = 0; i < 400; ++i) {
      tap_.log.clear();
      EngineInterrupt();
      if (playback.subTick == 0) ticks.push_back(playback.interruptCount);
      bool volumeWrite = false;
      for (const RegisterWrite& w : DecodeRegisterWrites(tap_.log, 0x220)) {
        volumeWrite = volumeWrite || (w.voice == 0 && w.reg == 0x0D && w.value == 0x03);
      }
      if (volumeWrite) passes.push_back(playback.interruptCount);
    }
    ASSERT_GE(ticks.size(), 10u);
    EXPECT_EQ(ticks[0], c.first) << c.rate;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(ticks[i] - ticks[i - 1]), c.every, 1.0) << c.rate;
    }
    // One voice update pass per tick, on its fifth interrupt (no voice restarts here).
    // subTick counts from 0 at the start, so the first pass comes at the fifth interrupt,
    // before any tick (with every voice silent); after that one per tick, at its fifth
    // interrupt.
    std::vector<std::uint32_t> due = {5};
    for (std::uint32_t t : ticks) {
      if (t + 5 <= 400) due.push_back(t + 5);
    }
    EXPECT_EQ(passes, due) << c.rate;
  }
}

// Muted (as when a song is measured), the interrupts up to the next tick taken together leave
// what they leave one by one: the phase, the sub-tick and interrupt counts, and the voice
// actions forgotten on the fifth sub-tick.
TEST_F(EngineTest, QuietInterruptsTakenTogetherLeaveWhatEachWouldLeave) {
  struct Case {
    int before;  // interrupts run first, one by one
    std::uint32_t most;
    bool no_ticks;  // a tick step of 0
  };
  const Case cases[] = {{0, 1000, false},  {0, 3, false},    {1, 1000, false},
                        {4, 1, false},     {4, 1000, false}, {5, 1000, false},
                        {24, 1000, false}, {40, 2, false},   {0, 1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " then at most " << c.most);
    Start(4, 1250);
    SetCardMuted(true);
    if (c.no_ticks) playback.tickStep = 0;
    for (int i = 0; i < c.before; ++i) EngineInterrupt();
    for (ChannelState& ch : channels) {
      ch.voiceAction = 1;
      ch.sampleOffset = 7;
    }
    const PlaybackState start = playback;
    const auto startChannels = channels;
    std::uint32_t ran = 0;
    while (ran < c.most) {
      const PlaybackState before = playback;
      const auto beforeChannels = channels;
      EngineInterrupt();
      if (playback.subTick == 0) {  // it ticked: that one is not taken
        playback = before;
        channels = beforeChannels;
        break;
      }
      ++ran;
    }
    const PlaybackState expected = playback;
    const auto expectedChannels = channels;
    playback = start;
    channels = startChannels;
    EXPECT_EQ(RunQuietInterrupts(c.most), ran);
    EXPECT_EQ(playback.tickPhase, expected.tickPhase);
    EXPECT_EQ(playback.subTick, expected.subTick);
    EXPECT_EQ(playback.interruptCount, expected.interruptCount);
    for (int k = 0; k < kChannelCount; ++k) {
      EXPECT_EQ(channels[k].voiceAction, expectedChannels[k].voiceAction) << k;
      EXPECT_EQ(channels[k].sampleOffset, expectedChannels[k].sampleOffset) << k;
    }
    SetCardMuted(false);
  }
}

TEST_F(EngineTest, VoiceUpdateRestartsAVoiceInRegisterOrder) {
  Start(1, 1250);
  ChannelState& c = channels[0];
  c.instrument = 0;
  c.voiceAction = kVoiceRestart;
  c.voiceStart = 0x1000;
  c.voiceEnd = 0x1400;
  c.voiceLoopStart = 0x1100;
  c.loopMode = 1;
  c.outVolume = 256;
  c.prevOutVolume = 128;
  c.frequency = 194;
  tap_.log.clear();
  RampDownPass();
  std::vector<RegisterWrite> expected = {{0, 0x0D, 0x03, false},
                                         {0, 0x07, 0x40, false},
                                         {0, 0x08, 0xE7, false},
                                         {0, 0x0D, 0x40, false}};
  EXPECT_EQ(DecodeRegisterWrites(tap_.log, 0x220), expected);
  EXPECT_EQ(c.prevOutVolume, 0);

  tap_.log.clear();
  VoiceUpdatePass();
  expected = {{0, 0x00, 0x03, false},  {0, 0x0A, 0x0020, true}, {0, 0x0B, 0x0000, true},
              {0, 0x04, 0x0028, true}, {0, 0x05, 0x0000, true}, {0, 0x02, 0x0022, true},
              {0, 0x03, 0x0000, true}, {0, 0x00, 0x03, false},  {0, 0x0D, 0x03, false},
              {0, 0x07, 0x40, false},  {0, 0x08, 0xF7, false},  {0, 0x0D, 0x00, false},
              {0, 0x01, 194, true},    {0, 0x00, 0x08, false}};
  EXPECT_EQ(DecodeRegisterWrites(tap_.log, 0x220), expected);
  // Delays of six reads after the stop, after the current address and after the start.
  int reads = 0;
  for (const PortAccess& a : tap_.log) reads += (!a.write && a.port == 0x220) ? 1 : 0;
  EXPECT_EQ(reads, 18);
  EXPECT_EQ(c.voiceAction, 0);
  EXPECT_EQ(c.writtenFrequency, 194);
}

TEST_F(EngineTest, FrequencyWritesOnlyWhenTheSoundingFrequencyMayHaveChanged) {
  Start(1, 1250);
  struct Case {
    const char* name;
    std::uint8_t vibMode, vibPrevRow, arpActive, arpPrevRow;
    std::uint16_t frequency, lastBase;
    int written;  // -1: no write
  };
  for (const Case& k :
       {Case{"unchanged", 0, 0, 0, 0, 300, 300, -1}, Case{"changed", 0, 0, 0, 0, 301, 300, 301},
        Case{"vibrato", 1, 0, 0, 0, 300, 300, 777},
        Case{"after effect vibrato", 0, 1, 0, 0, 300, 300, 300},
        Case{"after volume-column vibrato", 0, 2, 0, 0, 300, 300, 300},
        Case{"arpeggio", 0, 0, 1, 0, 300, 300, 555},
        Case{"after arpeggio", 0, 0, 0, 1, 300, 300, 300}}) {
    ChannelState& c = channels[0];
    c.instrument = 0;
    c.vibMode = k.vibMode;
    c.vibPrevRow = k.vibPrevRow;
    c.arpActive = k.arpActive;
    c.arpPrevRow = k.arpPrevRow;
    c.frequency = k.frequency;
    c.lastBaseFrequency = k.lastBase;
    c.vibFrequency = 777;
    c.arpFrequency = {300, 444, 555};
    c.arpStep = 2;
    tap_.log.clear();
    VoiceUpdatePass();
    int written = -1;
    for (const RegisterWrite& w : DecodeRegisterWrites(tap_.log, 0x220)) {
      if (w.reg == 0x01) written = w.value;
    }
    EXPECT_EQ(written, k.written) << k.name;
    EXPECT_EQ(c.lastBaseFrequency, k.frequency) << k.name;
  }
}

TEST_F(EngineTest, AChannelWithoutASampleIsSetSilent) {
  Start(1, 1250);
  ChannelState& c = channels[0];
  c.instrument = 0xFF;
  c.outVolume = 256;
  c.prevOutVolume = 0;
  tap_.log.clear();
  VoiceUpdatePass();
  const std::vector<RegisterWrite> regs = DecodeRegisterWrites(tap_.log, 0x220);
  ASSERT_GE(regs.size(), 2u);
  EXPECT_EQ(regs[0], (RegisterWrite{0, 0x0D, 0x03, false}));
  EXPECT_EQ(regs[1], (RegisterWrite{0, 0x09, 0x4000, true}));
}

// Songs played through the whole player, rows watched one interrupt at a time.
class SongFlowTest : public ::testing::Test {
 protected:
  struct Position {
    int order, row;
    bool operator==(const Position&) const = default;
  };
  // Plays `file` and returns the (order, row) of the first `rows` row ticks.
  std::vector<Position> Play(const modwriter::Module& m, int rows) {
    pc_.WriteFile("song.mod", modwriter::WriteMod(m));
    std::vector<Position> seen;
    pc_.Run([&] {
      SetPlayerIrq(UltrasndIrq());
      SetPlayerDma(UltrasndDma());
      SetPlayerPort(UltrasndPort());
      EXPECT_EQ(PlayerBeat(), 0);
      EXPECT_EQ(LoadModule("song.mod", 0, 1), 0);
      StartPlayback(255, 0, 1);
      for (int i = 0; i < 200'000 && static_cast<int>(seen.size()) < rows; ++i) {
        pc_.machine().Advance(800'000);
        if (playback.subTick == 0 && playback.tickCountdown == playback.speed &&
            playback.interruptCount > 0) {
          seen.push_back(Position{playback.currentOrder, PlayerBeat()});
        }
      }
      StopPlayback();
      FreeModule();
    });
    return seen;
  }
  player_test::PlayerPc pc_;
};

modwriter::Module Song(int patterns, std::vector<std::uint8_t> orders) {
  modwriter::Module m = player_test::EveryChannelPlays(4);
  m.orders = std::move(orders);
  while (static_cast<int>(m.patterns.size()) < patterns) m.patterns.emplace_back(4);
  // Speed 1: every tick is a row tick, which keeps the runs short.
  m.patterns[0].at(0, 3) = {0, 0, 0xF, 0x01};
  return m;
}

TEST_F(SongFlowTest, RowsRunThroughThePatternAndTheSongLoops) {
  modwriter::Module m = Song(2, {0, 1});
  m.restart = 1;
  const std::vector<Position> seen = Play(m, 64 * 3 + 2);
  ASSERT_EQ(seen.size(), 64u * 3 + 2);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(seen[i], (Position{0, i}));
    EXPECT_EQ(seen[64 + i], (Position{1, i}));
    EXPECT_EQ(seen[128 + i], (Position{1, i}));  // restart position 1
  }
}

TEST_F(SongFlowTest, BreaksAndJumps) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> orders;
    std::uint8_t restart;
    // Effects on order 0's pattern at row 3: channel 1 and channel 2.
    modwriter::Cell first, second;
    Position after;
  };
  for (const Case& c : {
           Case{"break to row 16", {0, 1, 2}, 0, {0, 0, 0xD, 0x16}, {}, {1, 16}},
           Case{"jump to order 2", {0, 1, 2}, 0, {0, 0, 0xB, 0x02}, {}, {2, 0}},
           Case{"jump and break", {0, 1, 2}, 0, {0, 0, 0xB, 0x02}, {0, 0, 0xD, 0x05}, {2, 5}},
           Case{"break and jump", {0, 1, 2}, 0, {0, 0, 0xD, 0x05}, {0, 0, 0xB, 0x02}, {2, 5}},
           Case{"jump past the end", {0, 1, 2}, 1, {0, 0, 0xB, 0x09}, {}, {1, 0}},
           Case{"break in the last order", {0}, 0, {0, 0, 0xD, 0x20}, {}, {0, 20}},
           Case{"restart past the song", {0, 1, 2}, 5, {0, 0, 0xB, 0x09}, {}, {0, 0}},
       }) {
    modwriter::Module m = Song(3, c.orders);
    m.restart = c.restart;
    m.patterns[0].at(3, 1) = c.first;
    m.patterns[0].at(3, 2) = c.second;
    const std::vector<Position> seen = Play(m, 5);
    ASSERT_EQ(seen.size(), 5u) << c.name;
    EXPECT_EQ(seen[3], (Position{0, 3})) << c.name;
    EXPECT_EQ(seen[4], c.after) << c.name;
  }
}

TEST_F(SongFlowTest, BreakInTheLastOrderIgnoresTheRestartPosition) {
  modwriter::Module m = Song(2, {0, 1});
  m.restart = 1;
  m.patterns[1].at(2, 1) = {0, 0, 0xD, 0x07};
  const std::vector<Position> seen = Play(m, 64 + 4);
  ASSERT_EQ(seen.size(), 68u);
  EXPECT_EQ(seen[66], (Position{1, 2}));
  EXPECT_EQ(seen[67], (Position{0, 7}));
}

TEST_F(SongFlowTest, ANewStartBeginsAtTheFirstOrderAfterAStopOnAJumpOrABreak) {
  for (const modwriter::Cell flow :
       {modwriter::Cell{0, 0, 0xB, 0x01}, modwriter::Cell{0, 0, 0xD, 0x20}}) {
    modwriter::Module m = Song(2, {0, 1});
    m.patterns[0].at(3, 1) = flow;
    player_test::PlayerPc pc;
    pc.WriteFile("song.mod", modwriter::WriteMod(m));
    pc.Run([&] {
      SetPlayerIrq(UltrasndIrq());
      SetPlayerDma(UltrasndDma());
      SetPlayerPort(UltrasndPort());
      ASSERT_EQ(LoadModule("song.mod", 0, 1), 0);
      StartPlayback(255, 0, 1);
      // Stop right after the row that holds the jump or break.
      for (int i = 0; i < 100'000 && !(PlayerBeat() == 3 && playback.interruptCount > 0); ++i) {
        pc.machine().Advance(800'000);
      }
      ASSERT_EQ(PlayerBeat(), 3);
      StopPlayback();
      StartPlayback(255, 0, 1);
      std::vector<Position> seen;
      for (int i = 0; i < 100'000 && seen.size() < 2; ++i) {
        const std::uint32_t before = RowTickCount();
        pc.machine().Advance(800'000);
        if (RowTickCount() != before) seen.push_back(Position{playback.currentOrder, PlayerBeat()});
      }
      EXPECT_EQ(seen, (std::vector<Position>{{0, 0}, {0, 1}})) << int{flow.effect};
      StopPlayback();
      FreeModule();
    });
  }
}

TEST_F(SongFlowTest, SpeedZeroFreezesTheRow) {
  modwriter::Module m = Song(1, {0});
  m.patterns[0].at(2, 1) = {0, 0, 0xF, 0x00};
  // Once the speed is 0 every tick looks like the row tick of row 2 again: the row never
  // advances.
  const std::vector<Position> seen = Play(m, 12);
  ASSERT_EQ(seen.size(), 12u);
  for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], (Position{0, 2})) << i;
}

}  // namespace
}  // namespace player
