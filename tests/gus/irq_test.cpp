// Timers, the IRQ status port and the latched interrupt line.
#include <gtest/gtest.h>

#include "gus_fixture.h"
#include "platform/gus/gf1_voice.h"

namespace platform::testing {
namespace {

class IrqTest : public GusFixture {
 protected:
  // A handler on the vector of `irq` that acknowledges timer 1 the way the player does.
  void HookTimerHandler(int irq) {
    const std::uint8_t vector = static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
    m.SetVector(vector, m.RegisterHandler(0x2000, "timer", [this](Regs&) {
      ++interrupts;
      if (m.In8(kBase + 0x06) & 0x04) {
        ++timer_expiries;
        Write8(0x45, 0x00);
        Write8(0x45, 0x04);
      }
      m.Out8(0xA0, 0x20);
      m.Out8(0x20, 0x20);
    }));
    if (irq < 8) {
      m.Out8(0x21, static_cast<std::uint8_t>(m.In8(0x21) & ~(1 << irq)));
    } else {
      m.Out8(0x21, static_cast<std::uint8_t>(m.In8(0x21) & ~0x04));
      m.Out8(0xA1, static_cast<std::uint8_t>(m.In8(0xA1) & ~(1 << (irq - 8))));
    }
  }
  void StartTimer1(std::uint8_t count, std::uint8_t control) {
    Write8(0x46, count);
    Write8(0x45, control);
    m.Out8(kBase + 0x08, 0x04);
    m.Out8(kBase + 0x09, 0x01);
  }
  int interrupts = 0;
  int timer_expiries = 0;
};

TEST_F(IrqTest, Timer1WithCountF6hInterrupts1250TimesASecondOnTheLatchedLine) {
  struct Case {
    std::uint8_t code;
    int irq;
  };
  for (const Case& c : {Case{2, 5}, Case{5, 11}, Case{4, 7}, Case{1, 2}}) {
    SCOPED_TRACE(c.irq);
    interrupts = timer_expiries = 0;
    StartCard();
    LatchIrq(c.code);
    EXPECT_EQ(gus.IrqLine(), c.irq);
    HookTimerHandler(c.irq);
    StartTimer1(0xF6, 0x04);
    m.Advance(kNanosPerSecond);
    EXPECT_EQ(timer_expiries, 1250);
    EXPECT_EQ(interrupts, 1250);
    Write8(0x45, 0x00);
    m.Out8(kBase + 0x09, 0x00);  // stop the timer
    m.Advance(kNanosPerSecond / 10);
    EXPECT_EQ(interrupts, 1250);
  }
}

TEST_F(IrqTest, NoInterruptBeforeTheTimerIsEnabledOrTheLatchesAreSet) {
  StartCard();
  HookTimerHandler(5);
  StartTimer1(0xF6, 0x04);  // no IRQ latch yet
  m.Advance(kNanosPerSecond / 100);
  EXPECT_EQ(interrupts, 0);
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x04, 0x04);  // flagged all the same
  Write8(0x45, 0x00);
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x04, 0);  // clearing the enable acknowledges
  LatchIrq(2);
  m.Advance(kNanosPerSecond / 100);
  EXPECT_EQ(interrupts, 0);  // running, but not enabled in 45h
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x04, 0);
  Write8(0x45, 0x04);
  m.Advance(kNanosPerSecond / 100);
  EXPECT_NEAR(interrupts, 12, 1);
}

// The line reaches the bus only while mix control enables the latches: a request pending with
// them off rises as soon as they are on again.
TEST_F(IrqTest, MixControlGatesTheLatchedLine) {
  StartCard();
  LatchIrq(2);
  m.SetVector(0x0D, m.RegisterHandler(0x2000, "count", [this](Regs&) {
    ++interrupts;  // no acknowledge: the request stays pending
    m.Out8(0x20, 0x20);
  }));
  m.Out8(0x21, static_cast<std::uint8_t>(m.In8(0x21) & ~0x20));
  m.Out8(kBase, 0x00);  // latches off
  StartTimer1(0x00, 0x04);
  m.Advance(21'000'000);
  EXPECT_EQ(interrupts, 0);
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x04, 0x04);
  m.Out8(kBase, 0x08);
  EXPECT_EQ(interrupts, 1);
  m.Out8(kBase, 0x00);  // the line falls with the latches off, and rises again with them on
  m.Out8(kBase, 0x08);
  EXPECT_EQ(interrupts, 2);
}

TEST_F(IrqTest, TimerPeriodsCountIn80And320MicrosecondSteps) {
  StartCard();
  struct Case {
    int timer;
    std::uint8_t count;
    VirtualTime period;
  };
  for (const Case& c : {Case{0, 0xF6, 800'000}, Case{0, 0x00, 20'480'000}, Case{1, 0xFF, 320'000},
                        Case{1, 0xC0, 20'480'000}}) {
    SCOPED_TRACE(::testing::Message() << "timer " << c.timer + 1 << " count " << +c.count);
    m.Out8(kBase + 0x08, 0x04);
    m.Out8(kBase + 0x09, 0x80);  // clear the flags
    Write8(static_cast<std::uint8_t>(0x46 + c.timer), c.count);
    const std::uint8_t flag = c.timer == 0 ? 0x40 : 0x20;
    m.Out8(kBase + 0x08, 0x04);
    m.Out8(kBase + 0x09, static_cast<std::uint8_t>(1 << c.timer));
    const VirtualTime started = m.Now();
    m.AdvanceTo(started + c.period - 2'000);
    EXPECT_EQ(m.In8(kBase + 0x08) & flag, 0);
    m.AdvanceTo(started + c.period);
    EXPECT_EQ(m.In8(kBase + 0x08), flag | 0x80);
    m.Out8(kBase + 0x08, 0x04);
    m.Out8(kBase + 0x09, 0x00);
  }
}

TEST_F(IrqTest, LatchWritesNeedAMixControlWriteBeforeEach) {
  StartCard();
  m.Out8(kBase, 0x48);
  m.Out8(kBase + 0x0B, 0x02);
  m.Out8(kBase + 0x0B, 0x05);  // ignored: no mix-control write in between
  EXPECT_EQ(gus.IrqLine(), 5);
  struct Case {
    std::uint8_t code;
    int channel;
  };
  for (const Case& c :
       {Case{0, -1}, Case{1, 1}, Case{2, 3}, Case{3, 5}, Case{4, 6}, Case{5, 7}, Case{6, -1}}) {
    LatchDma(c.code);
    EXPECT_EQ(gus.DmaChannel(), c.channel) << +c.code;
  }
  const int lines[] = {-1, 2, 5, 3, 7, 11, 12, 15};
  for (std::uint8_t code = 0; code < 8; ++code) {
    LatchIrq(code);
    EXPECT_EQ(gus.IrqLine(), lines[code]);
  }
}

TEST_F(IrqTest, RewritingTheLatchGivesAnEdgeOnlyWhenTheLineChanges) {
  StartCard();
  LatchIrq(2);  // IRQ 5
  int on5 = 0;
  int on7 = 0;
  for (auto [vector, count] : {std::pair{0x0D, &on5}, std::pair{0x0F, &on7}}) {
    m.SetVector(static_cast<std::uint8_t>(vector),
                m.RegisterHandler(0x2000, "count", [&, counter = count](Regs&) {
                  ++*counter;  // no acknowledge: the request stays pending
                  m.Out8(0x20, 0x20);
                }));
  }
  m.Out8(0x21, static_cast<std::uint8_t>(m.In8(0x21) & ~0xA0));
  StartTimer1(0x00, 0x04);
  m.Advance(21'000'000);
  ASSERT_EQ(on5, 1);
  LatchIrq(2);  // same line, still pending: no new edge
  m.Advance(1'000'000);
  EXPECT_EQ(on5, 1);
  LatchIrq(4);  // IRQ 7: the pending request rises on the new line
  m.Advance(1'000'000);
  EXPECT_EQ(on5, 1);
  EXPECT_EQ(on7, 1);
}

TEST_F(IrqTest, TheDriversLatchSequenceSelectsItsLines) {
  StartCard();
  // Register control, IRQ clear, then DMA 1 (code 1) and IRQ 11 (code 5), as a driver does.
  const std::pair<std::uint16_t, std::uint8_t> sequence[] = {
      {0x0F, 0x05}, {0x00, 0x03}, {0x0B, 0x00},  {0x0F, 0x00}, {0x00, 0x03}, {0x0B, 0x01},
      {0x00, 0x43}, {0x0B, 0x05}, {0x102, 0x00}, {0x00, 0x09}, {0x102, 0x00}};
  for (auto [offset, value] : sequence) m.Out8(static_cast<std::uint16_t>(kBase + offset), value);
  EXPECT_EQ(gus.DmaChannel(), 1);
  EXPECT_EQ(gus.IrqLine(), 11);
  HookTimerHandler(11);
  StartTimer1(0xF6, 0x04);
  m.Advance(kNanosPerSecond / 100);
  EXPECT_NEAR(interrupts, 12, 1);
}

TEST_F(IrqTest, IrqClearThroughRegisterControlDropsPendingRequests) {
  StartCard();
  StartTimer1(0x00, 0x04);  // 20.48 ms
  m.Advance(21'000'000);
  ASSERT_EQ(m.In8(kBase + 0x06) & 0x04, 0x04);
  m.Out8(kBase + 0x0F, 0x05);
  m.Out8(kBase, 0x03);
  m.Out8(kBase + 0x0B, 0x00);
  m.Out8(kBase + 0x0F, 0x00);
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x04, 0);
}

TEST_F(IrqTest, VoiceInterruptsNeedTheMasterEnableAndAreReadFromTheSourceRegister) {
  StartCard();
  LatchIrq(2);
  HookTimerHandler(5);
  // Voice 3: one-shot with its IRQ enabled, ends after 10 frames.
  Select(3);
  Write16(0x01, 1024);
  WriteAddress(0x02, 0);
  WriteAddress(0x04, 10 << 9);
  WriteAddress(0x0A, 0);
  Write8(0x00, gf1::kVoiceIrqEnable);
  m.Advance(1'000'000);
  EXPECT_EQ(interrupts, 0);  // pending, but the master enable (4Ch bit 2) is off
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x20, 0x20);
  EXPECT_EQ(Read8(0x8F), 0x20 | 0x40 | 3);  // voice 3, wavetable pending, no ramp
  EXPECT_EQ(Read8(0x8F), 0xE0);             // nothing left
  EXPECT_EQ(m.In8(kBase + 0x06) & 0x20, 0);

  // With the master enable, the interrupt comes on the frame the voice ends.
  Write8(0x4C, 0x07);
  VirtualTime raised_at = 0;
  m.SetVector(0x0D, m.RegisterHandler(0x2000, "voice", [&](Regs&) {
    raised_at = m.Now();
    Read8(0x8F);
    m.Out8(0x20, 0x20);
  }));
  Select(3);
  WriteAddress(0x0A, 0);
  Write8(0x00, gf1::kVoiceIrqEnable);
  const VirtualTime expected = gus.TimeAfterFrames(10);
  m.Advance(1'000'000);
  EXPECT_EQ(raised_at, expected);
}

}  // namespace
}  // namespace platform::testing
