// DMA uploads from PC memory into card memory, programmed the way the player programs them.
#include <gtest/gtest.h>

#include <vector>

#include "gus_fixture.h"

namespace platform::testing {
namespace {

// Puts a counting pattern into PC memory, programs the DMA controller and the card by port writes,
// and checks the bytes that arrive, the time they take and the interrupt at the end. Upload only
// sets a transfer going; the tests then let virtual time pass by polling or advancing before they
// look at the result. It also leaves interrupts off, so the tests turn them on again with Sti.
constexpr std::uint32_t kScratch = 0x90000;

class UploadTest : public GusFixture {
 protected:
  void SetUp() override {
    StartCard();
    LatchIrq(2);  // IRQ 5
  }
  // Fills the scratch area with 1, 2, 3, ... and uploads `length` units (the count register gets
  // the length itself) to `card_address` on `channel`.
  void Upload(int channel, std::uint32_t length, std::uint32_t card_address,
              std::uint8_t control_bits) {
    // The pattern repeats every 256 bytes and outlasts the longest upload here, 102h words or 204h
    // bytes.
    for (std::uint32_t i = 0; i < 0x400; ++i)
      m.Write8(kScratch + i, static_cast<std::uint8_t>(i + 1));
    static constexpr std::uint8_t kLatch[8] = {0, 1, 0, 2, 0, 3, 4, 5};
    LatchDma(kLatch[channel]);
    const bool wide = channel >= 4;
    const std::uint8_t ch = channel & 3;
    // Word channels take address bits 16-1, and bit 0 of the page is ignored there: 90000h goes in
    // as 8000h with page 09h, against 0000h with the same page on a byte channel.
    const std::uint32_t address = wide ? (kScratch >> 1) & 0xFFFF : kScratch & 0xFFFF;
    const std::uint8_t page = static_cast<std::uint8_t>(kScratch >> 16);
    static constexpr std::uint8_t kAddr[8] = {0x00, 0x02, 0x04, 0x06, 0xC0, 0xC4, 0xC8, 0xCC};
    static constexpr std::uint8_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    const std::uint8_t mask = wide ? 0xD4 : 0x0A;
    const std::uint8_t mode = wide ? 0xD6 : 0x0B;
    const std::uint8_t flip = wide ? 0xD8 : 0x0C;
    const std::uint8_t count_port = wide ? kAddr[channel] + 2 : kAddr[channel] + 1;
    m.Cli();
    Read8(0x41);
    m.In8(kBase + 0x06);
    // Masked while its registers are half written; the flip-flop reset makes the next byte written
    // count as the low one.
    m.Out8(mask, ch | 4);
    m.Out8(flip, 0);
    m.Out8(mode, ch | 0x48);
    m.Out8(kAddr[channel], address & 0xFF);
    m.Out8(kAddr[channel], (address >> 8) & 0xFF);
    m.Out8(count_port, length & 0xFF);
    m.Out8(count_port, (length >> 8) & 0xFF);
    m.Out8(kPage[channel], page);
    m.Out8(mask, ch);
    // A word channel keeps card address bits 19-18 and halves the rest: 80020h becomes 80010h, and
    // 42h gets 8001h. The shift by 4 drops the low bits, so card addresses must be multiples of
    // 16, or of 32 on word channels.
    const std::uint32_t form =
        wide ? (card_address & 0xC0000) | ((card_address & 0x3FFFF) >> 1) : card_address;
    Write16(0x42, static_cast<std::uint16_t>(form >> 4));
    // Written last, because this starts the transfer.
    Write8(0x41, static_cast<std::uint8_t>(0x21 | (wide ? 0x04 : 0) | control_bits));
  }
  // Polls the controller's status port for the channel's terminal count.
  bool WaitForTerminalCount(int channel, int polls = 2'000'000) {
    const std::uint8_t status = channel >= 4 ? 0xD0 : 0x08;
    const std::uint8_t bit = static_cast<std::uint8_t>(1 << (channel & 3));
    for (int i = 0; i < polls; ++i) {
      // Nothing else in the loop moves virtual time on, so the port reads have to.
      if (m.In8(status) & bit) return true;
    }
    return false;
  }
};

TEST_F(UploadTest, EveryByteLandsAtItsAddressWithOneExtraUnitBehind) {
  struct Case {
    int channel;
    std::uint32_t length;  // in units: bytes on 1 and 3, words on 5-7
    std::uint32_t card_address;
  };
  for (const Case& c : {Case{1, 100, 0x00100}, Case{3, 0x200, 0x41000}, Case{5, 50, 0x80020},
                        Case{7, 0x101, 0xC3FE0}}) {
    SCOPED_TRACE(c.channel);
    Upload(c.channel, c.length, c.card_address, 0);
    ASSERT_TRUE(WaitForTerminalCount(c.channel));
    // The controller moves one unit more than its count: 50 on channel 5 is 51 words, or 102
    // bytes.
    const std::uint32_t bytes = (c.length + 1) * (c.channel >= 4 ? 2 : 1);
    for (std::uint32_t i = 0; i < bytes; ++i) {
      ASSERT_EQ(gus.DramByte(c.card_address + i), static_cast<std::uint8_t>(i + 1)) << i;
    }
    EXPECT_EQ(gus.DramByte(c.card_address + bytes), 0);  // and no more
    // The terminal-count interrupt shows in 41h bit 6 and base+6 bit 7; reading 41h clears it.
    EXPECT_EQ(m.In8(kBase + 0x06) & 0x80, 0x80);
    EXPECT_EQ(Read8(0x41) & 0x40, 0x40);
    EXPECT_EQ(Read8(0x41) & 0x40, 0);
    EXPECT_EQ(m.In8(kBase + 0x06) & 0x80, 0);
    m.Sti();
  }
}

TEST_F(UploadTest, InvertMsbFlipsEveryByteOfEightBitDataAndEveryHighByteOfSixteenBitData) {
  struct Case {
    int channel;
    std::uint8_t bits;  // 80h invert, 40h 16-bit data
    bool flip_even, flip_odd;
  };
  // C0h on channel 1 shows that the data width comes from bit 6, not from the width of the
  // channel.
  for (const Case& c : {Case{1, 0x80, true, true}, Case{1, 0xC0, false, true},
                        Case{5, 0xC0, false, true}, Case{1, 0x40, false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.channel << " " << std::hex << +c.bits);
    Upload(c.channel, 15, 0x2000, c.bits);
    ASSERT_TRUE(WaitForTerminalCount(c.channel));
    for (std::uint32_t i = 0; i < 16; ++i) {
      const bool flipped = (i & 1) ? c.flip_odd : c.flip_even;
      EXPECT_EQ(gus.DramByte(0x2000 + i), static_cast<std::uint8_t>((i + 1) ^ (flipped ? 0x80 : 0)))
          << i;
    }
    Read8(0x41);
    m.Sti();
  }
}

TEST_F(UploadTest, TransferTakesTimeAtTheCardsRateAndWaitsForTheChannelToBeUnmasked) {
  Upload(1, 6499, 0, 0);  // 6500 bytes at 650,000 bytes a second: 10 ms
  const VirtualTime started = m.Now();
  m.AdvanceTo(started + 9'900'000);
  EXPECT_EQ(m.In8(0x08) & 0x02, 0);
  gus.Sync();
  // 9.9 ms at this rate is 6435 bytes; Sync brings the transfer up to now before the count is
  // read.
  EXPECT_NEAR(dma.CurrentCount(1), 6499 - 6435, 2);
  m.AdvanceTo(started + 10'000'000);
  EXPECT_EQ(m.In8(0x08) & 0x02, 0x02);
  // The count runs on past 0 with the last byte.
  EXPECT_EQ(dma.CurrentCount(1), 0xFFFF);

  // A masked channel holds the transfer until it is unmasked again.
  Read8(0x41);
  Upload(1, 99, 0x1000, 0);
  m.Out8(0x0A, 0x05);
  m.Advance(1'000'000);
  // Unmasked, 100 bytes would have taken about 0.15 ms of this 1 ms.
  EXPECT_EQ(dma.CurrentCount(1), 99);
  m.Out8(0x0A, 0x01);
  EXPECT_TRUE(WaitForTerminalCount(1));
  EXPECT_EQ(gus.DramByte(0x1000 + 99), 100);
  m.Sti();
}

TEST_F(UploadTest, RequestsReachTheChannelOnlyWhileMixControlEnablesTheLatches) {
  Upload(1, 99, 0x1000, 0);
  m.Out8(kBase, 0x00);  // latches off: the request goes nowhere
  // Read only after the latches are off, since some bytes may have moved already.
  const std::uint16_t count = dma.CurrentCount(1);
  m.Advance(1'000'000);
  gus.Sync();
  EXPECT_EQ(dma.CurrentCount(1), count);
  EXPECT_EQ(m.In8(0x08) & 0x20, 0);  // no request pending at the controller
  m.Out8(kBase, 0x08);
  EXPECT_TRUE(WaitForTerminalCount(1));
  EXPECT_EQ(gus.DramByte(0x1000 + 99), 100);
  m.Sti();
}

TEST_F(UploadTest, TerminalCountRaisesTheLatchedIrq) {
  int interrupts = 0;
  // IRQ 5 comes in at vector 08h + 5. The handler reads 41h to clear the card's terminal count,
  // then ends the interrupt at the controller.
  m.SetVector(0x0D, m.RegisterHandler(0x2000, "dma", [&](Regs&) {
    ++interrupts;
    Read8(0x41);
    m.Out8(0x20, 0x20);
  }));
  m.Out8(0x21, static_cast<std::uint8_t>(m.In8(0x21) & ~0x20));
  Upload(3, 31, 0x3000, 0);
  m.Sti();
  m.Advance(1'000'000);
  EXPECT_EQ(interrupts, 1);
}

}  // namespace
}  // namespace platform::testing
