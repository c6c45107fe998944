// What StartPlayback, StopPlayback and the interrupt frame write to the card, in order: the
// mix-control values, the IRQ latch, timer 1, its acknowledgement, and the voices silenced.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "tests/player/player_pc.h"
#include "tests/player/player_songs.h"

namespace player {
namespace {

using player_test::PlayerPc;
using player_test::PortAccess;
using player_test::PortTap;

// The card's plain ports and GF1 registers as one ordered trace: "w0=49" for a write of 49h
// to base + 0, "r6" for a read of base + 6, "R45=04" for GF1 register 45h set to 04h, "?8F"
// for a read of GF1 register 8Fh. Voice selects and 16-bit register writes are left out.
std::vector<std::string> Trace(const std::vector<PortAccess>& log) {
  std::vector<std::string> out;
  int reg = -1;
  bool sixteen = false;
  char text[16];
  for (const PortAccess& a : log) {
    const int offset = a.port - 0x220;
    if (offset == 0x103 && a.write) {
      reg = a.value;
      sixteen = false;
    } else if (offset == 0x104 && a.write) {
      sixteen = true;
    } else if (offset == 0x105 && a.write && sixteen) {
      sixteen = false;
    } else if (offset == 0x105 && a.write) {
      std::snprintf(text, sizeof text, "R%02X=%02X", reg, a.value);
      out.push_back(text);
    } else if (offset == 0x105) {
      std::snprintf(text, sizeof text, "?%02X", reg);
      out.push_back(text);
    } else if (offset < 0x10) {
      if (a.write) {
        std::snprintf(text, sizeof text, "w%X=%02X", offset, a.value);
      } else {
        std::snprintf(text, sizeof text, "r%X", offset);
      }
      out.push_back(text);
    }
  }
  return out;
}

TEST(StartStopCardTrace, EachModeWritesItsMixControlTimerAndLatch) {
  struct Case {
    const char* ultrasnd;
    std::uint8_t useCardTimer;
    std::vector<std::string> start;  // after the four pan writes
    std::vector<std::string> stop;   // before the voices are stopped
  };
  const std::vector<Case> cases = {
      // IRQ 11: latch code 5; timer 1 at 800 us.
      {"220,1,1,11,5",
       1,
       {"r0", "w0=49", "wB=05", "R46=F6", "R45=04", "w8=04", "w9=01"},
       {"w0=25", "R45=00"}},
      {"220,1,1,5,5",
       1,
       {"r0", "w0=49", "wB=02", "R46=F6", "R45=04", "w8=04", "w9=01"},
       {"w0=25", "R45=00"}},
      // PC timer: latches off, line output on; the card's timer is never touched.
      {"220,1,1,11,5", 0, {"r0", "w0=01"}, {"w0=25"}},
  };
  for (const Case& c : cases) {
    player_test::PcOptions options;
    options.environment = {std::string("ULTRASND=") + c.ultrasnd};
    PlayerPc pc_(options);
    pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
    pc_.Run([&] {
      SetPlayerIrq(UltrasndIrq());
      SetPlayerDma(UltrasndDma());
      SetPlayerPort(UltrasndPort());
      ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
      PortTap& tap = pc_.Tap(0x220, 0x22F, pc_.gus());
      pc_.machine().MapPorts(0x320, 0x32F, &tap);
      // The mix control reads back as 24h here, so that its restore shows.
      tap.reader = [&pc_](std::uint16_t port) {
        return port == 0x220 ? std::uint8_t{0x24} : pc_.gus()->In8(port);
      };
      StartPlayback(255, 0, c.useCardTimer);
      std::vector<std::string> start = Trace(tap.log);
      ASSERT_GE(start.size(), 4u) << c.ultrasnd;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(start[k], "R0C=08") << c.ultrasnd << " voice " << k;
      start.erase(start.begin(), start.begin() + 4);
      // A request the card raised while its line was masked (the DMA uploads' terminal count)
      // may be serviced at once behind the start; it shows no timer expiry and does nothing.
      ASSERT_GE(start.size(), c.start.size()) << c.ultrasnd;
      start.resize(c.start.size());
      EXPECT_EQ(start, c.start) << c.ultrasnd << " timer " << int{c.useCardTimer};

      tap.log.clear();
      StopPlayback();
      std::vector<std::string> stop = Trace(tap.log);
      // The mix control goes back to what start read, with the line input off; then the
      // voices stop from the highest channel down.
      const std::vector<std::string> voices = {"R00=03", "R0D=03", "R00=03", "R0D=03",
                                               "R00=03", "R0D=03", "R00=03", "R0D=03"};
      ASSERT_GE(stop.size(), voices.size()) << c.ultrasnd;
      EXPECT_EQ(std::vector<std::string>(stop.end() - 8, stop.end()), voices) << c.ultrasnd;
      stop.erase(stop.end() - 8, stop.end());
      EXPECT_EQ(stop, c.stop) << c.ultrasnd;
      std::vector<int> stopped;
      int voice = -1;
      for (const PortAccess& a : tap.log) {
        if (a.write && a.port == 0x322) voice = a.value;
        if (a.write && a.port == 0x325 && a.value == 0x03 && voice >= 0) {
          if (stopped.empty() || stopped.back() != voice) stopped.push_back(voice);
        }
      }
      EXPECT_EQ(stopped, (std::vector<int>{3, 2, 1, 0})) << c.ultrasnd;
      FreeModule();
    });
  }
}

TEST(StartStopCardTrace, TheFrameAcknowledgesTimer1AndClearsVoiceInterrupts) {
  player_test::PcOptions options;
  options.environment = {"ULTRASND=220,1,1,11,5"};
  PlayerPc pc_(options);
  pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  pc_.Run([&] {
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
    StartPlayback(255, 0, 1);
    PortTap& tap = pc_.Tap(0x220, 0x22F, pc_.gus());
    pc_.machine().MapPorts(0x320, 0x32F, &tap);
    PortTap& slave = pc_.Tap(0xA0, 0xA0, &pc_.pic());
    // Up to the first serviced interrupt, one bus cycle at a time.
    for (int i = 0; i < 10'000 && playback.interruptCount == 0; ++i) {
      pc_.machine().Advance(platform::kPortAccessCost);
    }
    ASSERT_EQ(playback.interruptCount, 1u);
    const std::vector<std::string> frame = Trace(tap.log);
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(frame.begin(), frame.begin() + 3),
              (std::vector<std::string>{"r6", "R45=00", "R45=04"}));
    EXPECT_EQ(frame.back(), "?8F");
    ASSERT_EQ(slave.log.size(), 1u);
    EXPECT_EQ(slave.log[0], (PortAccess{true, 0xA0, 0x20}));
    StopPlayback();
    FreeModule();
  });
}

}  // namespace
}  // namespace player
