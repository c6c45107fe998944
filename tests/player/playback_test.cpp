// StartPlayback, StopPlayback and the interrupt service frame, by what they leave in the
// interrupt controllers, the vector table, the PC timer and the card.
#include "player/api/playback.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/engine/channel_state.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_pc.h"
#include "tests/player/player_songs.h"

namespace player {
namespace {

using player_test::DecodeRegisterWrites;
using player_test::PcOptions;
using player_test::PlayerPc;
using player_test::PortAccess;
using player_test::RegisterWrite;

// Runs the player on a simulated PC and checks how it takes over an interrupt and hands it back.
// The module tests write a small MOD, configure the player from the ULTRASND variable, load,
// start, let virtual time pass, then stop and free. Depending on the configured IRQ and the last
// argument of StartPlayback, the ticks come from the card's timer or from the PC timer, and
// playback.interruptCount shows that they arrive. The remaining checks cover loudness factors,
// start pans and the initial channel state.
constexpr platform::VirtualTime kSecond = platform::kNanosPerSecond;

PcOptions WithUltrasnd(const std::string& value) {
  PcOptions o;
  o.environment = {"ULTRASND=" + value};
  return o;
}

// Reads the settings back from the environment, so it runs inside Run and before LoadModule in
// every test that loads a module.
void Configure() {
  SetPlayerIrq(UltrasndIrq());
  SetPlayerDma(UltrasndDma());
  SetPlayerPort(UltrasndPort());
}

// Some other program's timer rate, so that a stop that puts back the standard one shows.
void SetPcTimerDivisor(std::uint16_t divisor) {
  // Command 36h selects counter 0, mode 3, with the low byte sent first and the high byte second;
  // the two writes below must keep that order.
  pc::Out8(0x43, 0x36);
  pc::Out8(0x40, static_cast<std::uint8_t>(divisor & 0xFF));
  pc::Out8(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

TEST(PlaybackTest, CardTimerModeHooksTheCardIrqAndGivesItBack) {
  struct Case {
    const char* ultrasnd;
    std::uint8_t vector;
    std::uint8_t masterBit, slaveBit;  // FFh: that controller is not touched
  };
  // The fourth field is the card's IRQ. IRQs 0 to 7 use vectors from 08h and IRQs 8 to 15 from
  // 70h, so IRQ 11 gives 70h + 3 = 73h and bit 3 of the slave's mask.
  for (const Case c : {Case{"220,1,1,11,5", 0x73, 0xFF, 3},
                       {"220,1,1,7,5", 0x0F, 7, 0xFF},
                       {"220,1,1,2,5", 0x0A, 2, 0xFF},
                       {"220,1,1,5,5", 0x0D, 5, 0xFF},
                       {"220,1,1,15,5", 0x77, 0xFF, 7}}) {
    PlayerPc pc_(WithUltrasnd(c.ultrasnd));
    pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
    pc_.Run([&] {
      Configure();
      ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
      SetPcTimerDivisor(0x2000);
      const platform::FarPtr before = pc_.machine().GetVector(c.vector);
      const std::uint8_t master = pc_.pic().MasterMask();
      const std::uint8_t slave = pc_.pic().SlaveMask();
      const std::uint32_t divisor = pc_.pit().Divisor();
      StartPlayback(255, 0, 1);
      EXPECT_EQ(pc_.machine().GetVector(c.vector), ServiceEntryPoint()) << c.ultrasnd;
      // An untouched controller gets an empty bit mask, so the same expressions below then demand
      // that its mask register stays as it was.
      const std::uint8_t masterBit = c.masterBit == 0xFF ? 0 : 1 << c.masterBit;
      const std::uint8_t slaveBit = c.slaveBit == 0xFF ? 0 : 1 << c.slaveBit;
      // A set mask bit blocks the line, so starting has to clear the card's bit and leave the
      // other seven alone.
      EXPECT_EQ(pc_.pic().MasterMask(), master & ~masterBit) << c.ultrasnd;
      EXPECT_EQ(pc_.pic().SlaveMask(), slave & ~slaveBit) << c.ultrasnd;
      pc_.machine().Advance(kSecond);
      // 1250 interrupts a second, whatever the tempo; the PC timer is not touched.
      EXPECT_NEAR(static_cast<double>(playback.interruptCount), 1250.0, 2.0) << c.ultrasnd;
      EXPECT_EQ(pc_.pit().Divisor(), divisor);
      // No request may remain in service, or the controller would hold back further interrupts of
      // the same and lower priority.
      EXPECT_EQ(pc_.pic().InService(0), 0);
      EXPECT_EQ(pc_.pic().InService(1), 0);
      StopPlayback();
      EXPECT_EQ(pc_.machine().GetVector(c.vector), before) << c.ultrasnd;
      // Stopping leaves the card's line masked even if it was open before the start; the other
      // bits keep their earlier values.
      EXPECT_EQ(pc_.pic().MasterMask(), master | masterBit) << c.ultrasnd;
      EXPECT_EQ(pc_.pic().SlaveMask(), slave | slaveBit) << c.ultrasnd;
      EXPECT_EQ(pc_.pit().Divisor(), divisor) << c.ultrasnd;
      EXPECT_EQ(playback.interruptCount, 0u);
      const std::uint32_t count = playback.interruptCount;
      pc_.machine().Advance(kSecond / 10);
      EXPECT_EQ(playback.interruptCount, count);
      FreeModule();
    });
  }
}

TEST(PlaybackTest, PcTimerModeWhenNoIrqIsConfiguredOrAsked) {
  struct Case {
    const char* ultrasnd;
    std::uint8_t useCardTimer;
  };
  // Either condition alone leads to the PC timer: IRQ 0 although the card timer is asked for, or a
  // usable IRQ 11 with the card timer declined.
  for (const Case c : {Case{"220,1,1,0,5", 1}, {"220,1,1,11,5", 0}}) {
    PlayerPc pc_(WithUltrasnd(c.ultrasnd));
    pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
    pc_.Run([&] {
      Configure();
      ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
      const platform::FarPtr card = pc_.machine().GetVector(0x73);
      const std::uint8_t slave = pc_.pic().SlaveMask();
      SetPcTimerDivisor(0x2000);
      StartPlayback(255, 0, c.useCardTimer);
      EXPECT_EQ(pc_.machine().GetVector(0x08), ServiceEntryPoint());
      EXPECT_EQ(pc_.machine().GetVector(0x73), card);
      EXPECT_EQ(pc_.pic().SlaveMask(), slave);
      // 04A9h is 1193, and the PC timer's 1193182 Hz input divided by it gives about 1000.15
      // interrupts a second, hence 1100.2 in the 1.1 seconds below.
      EXPECT_EQ(pc_.pit().Divisor(), 0x04A9u);
      const int biosBefore = pc_.timerHandlerCalls();
      pc_.machine().Advance(11 * kSecond / 10);
      const std::uint32_t count = playback.interruptCount;
      EXPECT_NEAR(static_cast<double>(count), 1100.2, 2.0);
      // The previous handler runs on every 55th interrupt.
      EXPECT_EQ(pc_.timerHandlerCalls() - biosBefore, static_cast<int>(count / 55));
      StopPlayback();
      // The standard rate, not the one in force before the start.
      EXPECT_EQ(pc_.pit().Divisor(), 65536u);
      EXPECT_EQ(pc_.machine().GetVector(0x08), pc_.timerHandler());
      FreeModule();
    });
  }
}

TEST(PlaybackTest, StopUndoesAStartWhoseInterruptNeverCame) {
  PlayerPc pc_(WithUltrasnd("220,1,1,11,5"));
  pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  pc_.Run([&] {
    Configure();
    ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
    const platform::FarPtr before = pc_.machine().GetVector(0x73);
    StartPlayback(255, 0, 1);  // stopped at once, before the first interrupt
    EXPECT_EQ(playback.interruptCount, 0u);
    StopPlayback();
    EXPECT_EQ(pc_.machine().GetVector(0x73), before);
    // Bit 3 is IRQ 11, which must be masked again although no service ever ran.
    EXPECT_NE(pc_.pic().SlaveMask() & 0x08, 0);
    // A second stop, and a start after it, work as usual.
    StopPlayback();
    EXPECT_EQ(pc_.machine().GetVector(0x73), before);
    StartPlayback(255, 0, 1);
    // A start while playing is ignored: the vector to restore stays the original one.
    StartPlayback(255, 0, 1);
    pc_.machine().Advance(kSecond / 100);
    EXPECT_GT(playback.interruptCount, 0u);
    FreeModule();  // stops first
    EXPECT_EQ(pc_.machine().GetVector(0x73), before);
    EXPECT_EQ(playback.interruptCount, 0u);
    // After FreeModule nothing plays from the freed stores.
    StartPlayback(255, 0, 1);
    EXPECT_EQ(pc_.machine().GetVector(0x73), before);
    pc_.machine().Advance(kSecond / 100);
    EXPECT_EQ(playback.interruptCount, 0u);
  });
}

TEST(PlaybackTest, AServiceWithoutATimerExpiryDoesNoTickWork) {
  PlayerPc pc_(WithUltrasnd("220,1,1,11,5"));
  pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
  pc_.Run([&] {
    Configure();
    ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
    StartPlayback(255, 0, 1);
    // The taps go in after the start, so the logs hold only what the service itself writes to the
    // controllers.
    player_test::PortTap& picTap = pc_.Tap(0x20, 0x21, &pc_.pic());
    player_test::PortTap& slaveTap = pc_.Tap(0xA0, 0xA1, &pc_.pic());
    // A stray request on the card's line: the status shows no timer 1 expiry.
    pc::Regs regs;
    // Enters the service directly instead of through a timer expiry, so only the card's status can
    // tell it that no tick is due.
    pc_.machine().JumpFar(ServiceEntryPoint(), regs);
    EXPECT_EQ(playback.interruptCount, 0u);
    // End of interrupt, slave first, then master.
    ASSERT_EQ(slaveTap.log.size(), 1u);
    // Writing 20h to a controller's command port is the non-specific end of interrupt. IRQ 11
    // needs one at each controller, because the slave reaches the CPU through the master.
    EXPECT_EQ(slaveTap.log[0], (PortAccess{true, 0xA0, 0x20}));
    ASSERT_EQ(picTap.log.size(), 1u);
    EXPECT_EQ(picTap.log[0], (PortAccess{true, 0x20, 0x20}));
    StopPlayback();
    FreeModule();
  });
}

TEST(PlaybackTest, LoudnessFactors) {
  struct Case {
    std::uint8_t amplification;
    std::uint16_t channels;
    unsigned factor;
  };
  // With 255 the channel count decides: 64 up to four channels, falling to 54 at 32. The other
  // values fit amplification plus 16, limited to 255, whatever the channel count: 48 with 32
  // channels gives 64, and 240 gives 255 rather than 256.
  for (const Case c : {Case{255, 4, 64},
                       {255, 1, 64},
                       {255, 6, 63},
                       {255, 14, 59},
                       {255, 16, 58},
                       {255, 32, 54},
                       {255, 0, 64},
                       {48, 32, 64},
                       {0, 4, 16},
                       {100, 4, 116},
                       {239, 4, 255},
                       {240, 4, 255},
                       {254, 4, 255}}) {
    EXPECT_EQ(LoudnessFactor(c.amplification, c.channels), c.factor)
        << int{c.amplification} << " with " << c.channels;
  }
}

TEST(PlaybackTest, StartValuesAndPans) {
  struct Case {
    std::uint8_t separation;
    std::vector<std::uint8_t> pans;
    std::vector<std::uint8_t> registers;
  };
  // The outer two channels get 128 minus the separation and the inner two 128 plus it, so 64 gives
  // 64 and 192. The register takes the upper four bits: 192 >> 4 = 12.
  for (const Case& c :
       {Case{0, {128, 128, 128, 128}, {8, 8, 8, 8}}, Case{127, {1, 255, 255, 1}, {0, 15, 15, 0}},
        Case{64, {64, 192, 192, 64}, {4, 12, 12, 4}}}) {
    PlayerPc pc_(WithUltrasnd("220,1,1,11,5"));
    pc_.WriteFile("a.mod", modwriter::WriteMod(player_test::EveryChannelPlays(4)));
    pc_.Run([&] {
      Configure();
      ASSERT_EQ(LoadModule("a.mod", 0, 1), 0);
      // Tapped after loading, so the pan writes collected below are those of StartPlayback,
      // compared in the order they were made.
      player_test::PortTap& tap = pc_.Tap(0x320, 0x32F, pc_.gus());
      StartPlayback(255, c.separation, 1);
      std::vector<std::uint8_t> pans, registers;
      for (int k = 0; k < 4; ++k) pans.push_back(channels[k].pan);
      for (const RegisterWrite& w : DecodeRegisterWrites(tap.log, 0x220)) {
        if (w.reg == 0x0C) registers.push_back(static_cast<std::uint8_t>(w.value));
      }
      EXPECT_EQ(pans, c.pans) << int{c.separation};
      EXPECT_EQ(registers, c.registers) << int{c.separation};
      // Amplification 255 with four channels gives the factor 64, which leaves the base table
      // unscaled.
      EXPECT_EQ(volumeTable, kBaseVolumeTable);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(channels[k].effect, 0x7F);
        EXPECT_EQ(channels[k].instrument, 0xFF);
        EXPECT_EQ(channels[k].pitchFactor, 4096u);
        EXPECT_EQ(channels[k].period, 13696u);
        EXPECT_EQ(channels[k].volume, 0);
        // The pan already sent counts as current, so a channel update with the same pan has
        // nothing to write.
        EXPECT_EQ(channels[k].outPan, channels[k].pan);
      }
      EXPECT_EQ(channels[4].effect, 0);  // channels past the song's stay zero
      EXPECT_EQ(playback.speed, 6);
      EXPECT_EQ(playback.tickCountdown, 6);
      EXPECT_EQ(playback.nextOrder, 1);
      EXPECT_EQ(playback.globalVolume, 64);
      EXPECT_EQ(playback.masterVolume, 64);
      // The step is a 32-bit fraction of a tick per interrupt: tempo 125 means 50 ticks a second,
      // and 50 / 1250 = 0.04, times 2^32 and rounded down, is 0A3D70A3h. A tick thus falls due
      // about every 25 interrupts.
      EXPECT_EQ(playback.tickStep, 0x0A3D70A3u);
      StopPlayback();
      FreeModule();
    });
  }
  // A direct pan code does not depend on the separation.
  for (std::uint8_t s : {0, 127, 200}) {
    // The low digit of the code fills both digits of the pan, so 2Ch becomes CCh, and its upper
    // four bits give register value 12.
    const StartPan p = StartPanFor(0x2C, s);
    EXPECT_EQ(p.pan, 0xCC);
    EXPECT_EQ(p.panRegister & 0x0F, 12);
  }
}

}  // namespace
}  // namespace player
