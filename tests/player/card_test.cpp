// The card layer by the port accesses it makes: initialisation order, memory access, block
// uploads by port writes and by DMA, and no access at all without a configured card.
#include "player/api/card.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "player/api/player.h"
#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/loaders/module_file.h"
#include "player/loaders/song_model.h"
#include "tests/player/player_fixtures.h"
#include "tools/modwriter/mod_writer.h"

namespace player {
namespace {

using player_test::DecodeRegisterWrites;
using player_test::PcOptions;
using player_test::PlayerPc;
using player_test::PortAccess;
using player_test::PortTap;
using player_test::RegisterWrite;

// A bare machine with only a recorder at the card's ports.
class CardRecorderTest : public player_test::CardRecorderFixture {
 protected:
  std::vector<PortAccess> Writes(std::uint16_t offset) const {
    std::vector<PortAccess> out;
    for (const PortAccess& a : tap_.log) {
      if (a.write && a.port == 0x220 + offset) out.push_back(a);
    }
    return out;
  }
};

TEST_F(CardRecorderTest, InitialisationOrderAndActiveVoices) {
  struct Case {
    std::uint16_t used;
    std::uint8_t voicesRegister;
    std::uint32_t constant;
  };
  // The voice count never goes below 14: 4, 0 and 14 used channels all give CDh, which is C0h + 14
  // - 1. Above that the count itself is used, so 20 gives D3h and 32 gives DFh. The frequency
  // constant follows the same count.
  for (const Case c : {Case{4, 0xCD, 332528},
                       {0, 0xCD, 332528},
                       {14, 0xCD, 332528},
                       {20, 0xD3, 474580},
                       {32, 0xDF, 759819}}) {
    // One machine serves all the cases, so the log is emptied to let regs[0] be the first write of
    // this CardInit.
    tap_.log.clear();
    song.usedChannels = c.used;
    ultrasndConfig = UltrasndConfig{0x220, 5, 7};
    CardInit();
    EXPECT_EQ(playback.frequencyConstant, c.constant);
    const auto regs = DecodeRegisterWrites(tap_.log, 0x220);
    // Stops the test here if the list is short, because the next lines index the first six entries
    // directly.
    ASSERT_GE(regs.size(), 6u);
    EXPECT_EQ(regs[0], (RegisterWrite{0, 0x4C, 0x00, false}));
    EXPECT_EQ(regs[1], (RegisterWrite{0, 0x4C, 0x01, false}));
    EXPECT_EQ(regs[2], (RegisterWrite{0, 0x41, 0x00, false}));
    EXPECT_EQ(regs[3], (RegisterWrite{0, 0x45, 0x00, false}));
    EXPECT_EQ(regs[4], (RegisterWrite{0, 0x49, 0x00, false}));
    EXPECT_EQ(regs[5], (RegisterWrite{0, 0x0E, c.voicesRegister, false}));
    // 60 delay reads after each reset write.
    int delays = 0;
    // A read of the base port serves only as a delay here; two reset writes with 60 reads each
    // make 120.
    for (const PortAccess& a : tap_.log) delays += (!a.write && a.port == 0x220) ? 1 : 0;
    EXPECT_EQ(delays, 120);
    // All 32 voices stopped, from 31 down, then the first n get ramp rate and volume.
    std::vector<int> stopped;
    for (const RegisterWrite& w : regs) {
      if (w.reg == 0x00 && w.value == 0x03) stopped.push_back(w.voice);
    }
    ASSERT_EQ(stopped.size(), 32u);
    EXPECT_EQ(stopped.front(), 31);
    EXPECT_EQ(stopped.back(), 0);
    int volumes = 0;
    for (const RegisterWrite& w : regs) {
      if (w.reg == 0x09) {
        EXPECT_EQ(w.value, 0x4E20);  // V[0] is 0 before the first start
        EXPECT_TRUE(w.sixteen);
        ++volumes;
      }
    }
    // Only the active voices get a volume, so the minimum of 14 shows here too: 4 used channels
    // give 14 writes, 20 give 20.
    EXPECT_EQ(volumes, std::max<int>(c.used, 14));
  }
}

TEST_F(CardRecorderTest, LatchesAreProgrammedInTheirOrder) {
  ultrasndConfig = UltrasndConfig{0x220, 5, 7};
  CardInit();
  std::vector<std::pair<int, std::uint8_t>> latches;
  for (const PortAccess& a : tap_.log) {
    // Offset 0 is the control port, and its bit 6 chooses which latch the next write to offset Bh
    // reaches: 03h leads to the DMA latch, 43h to the IRQ latch. The ports are therefore compared
    // as one sequence, since separate lists would not show a swapped selection.
    const int off = a.port - 0x220;
    if (a.write && (off == 0x0 || off == 0xB || off == 0xF)) latches.emplace_back(off, a.value);
  }
  const std::vector<std::pair<int, std::uint8_t>> expected = {
      {0xF, 0x05}, {0x0, 0x03}, {0xB, 0x00}, {0xF, 0x00}, {0x0, 0x03}, {0xB, 0x03},  // DMA 5
      {0x0, 0x43}, {0xB, 0x04},                                                      // IRQ 7
      {0x0, 0x09}};
  EXPECT_EQ(latches, expected);
}

// The index is the IRQ or DMA number and the entry its latch code, for example IRQ 11 gives 5 and
// DMA 5 gives 3. Numbers without a code give 0, and both arrays run past the last real line (15
// and 7) to hold that for larger numbers as well.
TEST_F(CardRecorderTest, LatchCodesCoverTheTablesOnly) {
  const std::uint8_t irq[20] = {0, 0, 1, 3, 0, 2, 0, 4, 0, 0, 0, 5, 6, 0, 0, 7, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(IrqLatchCode(static_cast<std::uint16_t>(i)), irq[i]) << i;
  const std::uint8_t dma[10] = {0, 1, 0, 2, 0, 3, 4, 5, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(DmaLatchCode(static_cast<std::uint16_t>(i)), dma[i]) << i;
}

// The 20-bit address goes out in two parts: register 43h takes the low 16 bits as two bytes and
// register 44h the top four. ABCDEh is thus sent as DEh, BCh and 0Ah before the data port 327h is
// touched. A peek sends the same address sequence and ends in a read.
TEST_F(CardRecorderTest, PokeAndPeekRewriteTheAddressEveryTime) {
  CardPoke(0xABCDE, 0x5A);
  CardPeek(0x12345);
  const std::vector<PortAccess> expected = {
      {true, 0x323, 0x43}, {true, 0x324, 0xDE}, {true, 0x325, 0xBC}, {true, 0x323, 0x44},
      {true, 0x325, 0x0A}, {true, 0x327, 0x5A}, {true, 0x323, 0x43}, {true, 0x324, 0x45},
      {true, 0x325, 0x23}, {true, 0x323, 0x44}, {true, 0x325, 0x01}, {false, 0x327, 0x00}};
  EXPECT_EQ(tap_.log, expected);
}

TEST_F(CardRecorderTest, PortWriteUploadFlipsTheTopBitOfEverySample) {
  const std::uint8_t data[6] = {0x00, 0x80, 0xFF, 0x7F, 0x12, 0x34};
  for (std::uint16_t i = 0; i < 6; ++i) pc::Poke8(pc::Offset(kScratch, i), data[i]);
  struct Case {
    std::uint8_t sixteen;
    std::uint8_t expected[6];
  };
  // With 8-bit samples every byte is changed; with 16-bit samples only the second byte of each
  // pair, which holds the sign. The pair 12h 34h becomes 92h B4h in the first form and 12h B4h in
  // the second. The last argument of CardSendBlock asks for the inversion.
  for (const Case& c : {Case{0, {0x80, 0x00, 0x7F, 0xFF, 0x92, 0xB4}},
                        Case{1, {0x00, 0x00, 0xFF, 0xFF, 0x12, 0xB4}}}) {
    // Filled again for each case, so that the expected bytes hold whatever the previous upload did
    // to its source.
    for (std::uint16_t i = 0; i < 6; ++i) pc::Poke8(pc::Offset(kScratch, i), data[i]);
    tap_.log.clear();
    // Taken after the scratch area is filled, so the measured time belongs to the upload alone.
    const platform::VirtualTime start = machine_.Now();
    CardSendBlock(kScratch, 6, 0x100, c.sixteen, 1);
    std::vector<std::uint8_t> sent;
    for (const PortAccess& a : tap_.log) {
      if (a.write && a.port == 0x327) sent.push_back(a.value);
    }
    EXPECT_EQ(sent, std::vector<std::uint8_t>(c.expected, c.expected + 6))
        << "sixteenBit " << int{c.sixteen};
    // Five port writes per byte: two register selects, two address parts, the data.
    EXPECT_EQ(machine_.Now() - start, 30 * platform::kPortAccessCost);
  }
}

// The length is a 16-bit value, so 65536 cannot be passed as such and 0 stands for it.
TEST_F(CardRecorderTest, PortWriteUploadOfLengthZeroSends65536Bytes) {
  CardSendBlock(kScratch, 0, 0x20000, 0, 0);
  int bytes = 0;
  for (const PortAccess& a : tap_.log) bytes += (a.write && a.port == 0x327) ? 1 : 0;
  EXPECT_EQ(bytes, 65536);
}

// DMA uploads through the real controller and card.
class DmaUploadTest : public ::testing::Test {
 protected:
  // The pc helpers work on whichever machine is bound, so binding comes first; TearDown releases
  // it while pc_ still exists.
  void SetUp() override {
    pc::Bind(&pc_.machine());
    ResetPlayer();
  }
  void TearDown() override { pc::Bind(nullptr); }
  // CardInit reads the configuration and the channel count, so both are set before it. DMA
  // uploading is switched on afterwards, and the first upload after each call begins with a
  // priming transfer.
  void Configure(std::uint16_t dma) {
    ultrasndConfig = UltrasndConfig{0x220, dma, 11};
    song.usedChannels = 4;
    CardInit();
    card.uploadMode = 1;
  }
  // Writes to 9000:0000, where kScratch points. i * 13 repeats every 256 bytes, so i >> 8 is added
  // to tell the pages apart: byte 0 is the seed and byte 100h is the seed + 1. A block displaced
  // by a whole page would then be noticed. Expected must keep the same formula.
  void FillScratch(std::uint32_t count, std::uint8_t seed) {
    for (std::uint32_t i = 0; i < count; ++i) {
      pc_.machine().Write8(0x90000 + i, static_cast<std::uint8_t>(i * 13 + seed + (i >> 8)));
    }
  }
  std::uint8_t Expected(std::uint32_t i, std::uint8_t seed) const {
    return static_cast<std::uint8_t>(i * 13 + seed + (i >> 8));
  }
  PlayerPc pc_;
};

TEST_F(DmaUploadTest, BlocksArriveWholeAtTheirAddresses) {
  struct Case {
    std::uint16_t dma;
    std::uint32_t length;  // 0x10000 is sent as length 0
    std::uint32_t address;
  };
  // Card memory is divided into banks of 40000h bytes. The blocks at 3FFF0h, 7C000h and BFF00h
  // cross a bank boundary, the last by a single byte (BFF00h + 101h = C0001h), and that one also
  // has an odd length on a 16-bit channel. The others stay inside one bank.
  for (const Case c : {Case{1, 0x0123, 0x00000},
                       {1, 0x10000, 0x10000},
                       {1, 0xFFFF, 0x30000},
                       {3, 0x0020, 0x3FFF0},
                       {1, 0x8000, 0x7C000},
                       {5, 0x0400, 0x40020},
                       {5, 0x10000, 0x90000},
                       {7, 0x0101, 0xBFF00}}) {
    Configure(c.dma);
    // The seed comes from the address and differs in every case, so bytes left in card memory by
    // an earlier case do not carry this case's pattern.
    FillScratch(0x10000, static_cast<std::uint8_t>(c.address >> 12));
    CardSendBlock(kScratch, static_cast<std::uint16_t>(c.length), c.address, 0, 0);
    for (std::uint32_t i = 0; i < c.length; ++i) {
      ASSERT_EQ(pc_.gus()->DramByte(c.address + i),
                Expected(i, static_cast<std::uint8_t>(c.address >> 12)))
          << "dma " << c.dma << " length " << c.length << " at " << c.address << " byte " << i;
    }
  }
}

TEST_F(DmaUploadTest, ControllerProgrammingOnByteAndWordChannels) {
  // Byte channel 1: an odd length is rounded up; the count register gets the length itself.
  Configure(1);
  // The taps record and still pass the accesses on, so the transfers really run. They are placed
  // after Configure, which keeps the initialisation out of the logs.
  PortTap& low = pc_.Tap(0x00, 0x0F, &pc_.dma());
  PortTap& pages = pc_.Tap(0x81, 0x8F, &pc_.dma());
  PortTap& high = pc_.Tap(0xC0, 0xDF, &pc_.dma());
  PortTap& cardTap = pc_.Tap(0x320, 0x32F, pc_.gus());
  FillScratch(0x1000, 1);
  CardSendBlock(kScratch, 0x0101, 0x2000, 0, 1);
  auto writes = [](const PortTap& t, std::uint16_t port) {
    std::vector<std::uint8_t> v;
    for (const PortAccess& a : t.log) {
      if (a.write && a.port == port) v.push_back(a.value);
    }
    return v;
  };
  // Priming transfer (address 0, count 1), then the block: 0102h bytes from 9000:0000.
  EXPECT_EQ(writes(low, 0x03), (std::vector<std::uint8_t>{0x01, 0x00, 0x02, 0x01}));
  EXPECT_EQ(writes(low, 0x02), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(writes(pages, 0x83), (std::vector<std::uint8_t>{0x00, 0x09}));
  // 49h is single mode, memory to device, on channel 1. It appears twice, once for the priming
  // transfer and once for the block.
  EXPECT_EQ(writes(low, 0x0B), (std::vector<std::uint8_t>{0x49, 0x49}));
  // 05h masks channel 1 and 01h releases it, so each transfer is programmed while the channel is
  // masked.
  EXPECT_EQ(writes(low, 0x0A), (std::vector<std::uint8_t>{0x05, 0x01, 0x05, 0x01}));
  auto regs = DecodeRegisterWrites(cardTap.log, 0x220);
  std::vector<RegisterWrite> dmaRegs;
  for (const RegisterWrite& w : regs) {
    if (w.reg == 0x41 || w.reg == 0x42) dmaRegs.push_back(w);
  }
  // Register 42h takes the card address divided by 16, so 2000h is written as 0200h. The block's
  // control value A1h is the priming value 21h plus 80h for the inversion.
  const std::vector<RegisterWrite> expected = {
      {0, 0x42, 0x0000, true},
      {0, 0x41, 0x21, false},  // priming: no width or sign bits
      {0, 0x42, 0x0200, true},
      {0, 0x41, 0xA1, false}};  // invert the top bit
  EXPECT_EQ(dmaRegs, expected);

  // Word channel 5: word address and word count, card address in its 16-bit form.
  Configure(5);
  // The second Configure ran with the taps in place, and CardInit itself writes register 41h,
  // which the filter below would pick up.
  low.log.clear();
  high.log.clear();
  pages.log.clear();
  cardTap.log.clear();
  CardSendBlock(kScratch, 0x0400, 0x40020, 1, 0);
  // A 16-bit channel counts in words: 90000h / 2 is 48000h, whose low 16 bits are 8000h, while the
  // page register still gets 09h. In the same way 400h bytes become a count of 200h.
  EXPECT_EQ(writes(high, 0xC4), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(writes(high, 0xC6), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x02}));
  EXPECT_EQ(writes(pages, 0x8B), (std::vector<std::uint8_t>{0x00, 0x09}));
  regs = DecodeRegisterWrites(cardTap.log, 0x220);
  dmaRegs.clear();
  for (const RegisterWrite& w : regs) {
    if (w.reg == 0x41 || w.reg == 0x42) dmaRegs.push_back(w);
  }
  // 25h is 21h plus 04h for a 16-bit DMA channel, and 65h adds 40h for 16-bit samples. Bit 7 stays
  // clear because this call asks for no inversion.
  const std::vector<RegisterWrite> expectedWord = {
      {0, 0x42, 0x0000, true},
      {0, 0x41, 0x25, false},
      {0, 0x42, static_cast<std::uint16_t>(CardAddress16(0x40020) >> 4), true},
      {0, 0x41, 0x65, false}};
  EXPECT_EQ(dmaRegs, expectedWord);
  // Channel 5 belongs to the second controller, so the first one must see no access.
  EXPECT_TRUE(low.log.empty());
}

TEST_F(DmaUploadTest, BankSplitSendsTwoParts) {
  Configure(1);
  PortTap& low = pc_.Tap(0x00, 0x0F, &pc_.dma());
  FillScratch(0x100, 7);
  CardSendBlock(kScratch, 0x20, 0x3FFF0, 0, 0);
  // The count port takes the low byte and then the high byte, so every two entries form one count.
  std::vector<std::uint8_t> counts;
  for (const PortAccess& a : low.log) {
    if (a.write && a.port == 0x03) counts.push_back(a.value);
  }
  // Priming (1), then 10h below the boundary and 10h from it.
  EXPECT_EQ(counts, (std::vector<std::uint8_t>{0x01, 0x00, 0x10, 0x00, 0x10, 0x00}));
  for (std::uint32_t i = 0; i < 0x20; ++i) {
    EXPECT_EQ(pc_.gus()->DramByte(0x3FFF0 + i), Expected(i, 7)) << i;
  }
  // Ending exactly at the boundary sends no empty second part.
  low.log.clear();
  // Marked as primed so that the block's own transfers are the only ones counted; each transfer
  // writes the mode port 0Bh once.
  card.dmaPrimed = 1;
  CardSendBlock(kScratch, 0x10, 0x3FFF0, 0, 0);
  int transfers = 0;
  for (const PortAccess& a : low.log) transfers += (a.write && a.port == 0x0B) ? 1 : 0;
  EXPECT_EQ(transfers, 1);
}

TEST_F(DmaUploadTest, APartEndingAtABankEndLeavesTheBanksFirstWordAlone) {
  // Older data at the start of bank 1; then a block that runs across the end of bank 1, and one
  // that ends exactly there. A 16-bit channel keeps its transfers inside the bank, so a unit
  // moved beyond the part would land on that older data.
  struct Case {
    std::uint16_t dma;
    std::uint16_t length;
    std::uint32_t address;
  };
  // From 7FF00h a length of 200h leaves 100h bytes on each side of 80000h, and 100h ends exactly
  // there. Length 0 at 7C000h puts 4000h bytes below the boundary and C000h above. The 8-bit
  // channel must give the same result.
  for (const Case c : {Case{5, 0x200, 0x7FF00},
                       {5, 0x100, 0x7FF00},
                       {7, 0x0000, 0x7C000},
                       {1, 0x200, 0x7FF00},
                       {1, 0x100, 0x7FF00}}) {
    Configure(c.dma);
    // The older data goes in by port writes, so it does not depend on the DMA path being tested.
    // It passes through the same scratch area as the block, which is why FillScratch comes only
    // after it has been sent.
    card.uploadMode = 0;
    for (std::uint16_t i = 0; i < 0x20; ++i) pc_.machine().Write8(0x90000 + i, 0xA0 + i);
    CardSendBlock(kScratch, 0x20, 0x40000, 0, 0);
    card.uploadMode = 1;
    FillScratch(0x10000, 3);
    CardSendBlock(kScratch, c.length, c.address, 0, 0);
    for (std::uint32_t i = 0; i < 0x20; ++i) {
      ASSERT_EQ(pc_.gus()->DramByte(0x40000 + i), 0xA0 + i)
          << "dma " << c.dma << " length " << c.length << " byte " << i;
    }
    const std::uint32_t length = c.length == 0 ? 0x10000 : c.length;
    for (std::uint32_t i = 0; i < length; ++i) {
      ASSERT_EQ(pc_.gus()->DramByte(c.address + i), Expected(i, 3))
          << "dma " << c.dma << " length " << c.length << " byte " << i;
    }
  }
}

TEST(DmaWaitTest, AMissingTerminalCountEndsTheWaitAndUploadsByPortWrites) {
  // The card is there but its DMA latch names channel 3 while the player drives channel 1.
  PlayerPc pc_;
  pc::Bind(&pc_.machine());
  ResetPlayer();
  ultrasndConfig = UltrasndConfig{0x220, 3, 11};
  song.usedChannels = 4;
  CardInit();
  // Changed after CardInit, so the latch keeps channel 3 while the upload programs channel 1. The
  // card's requests never reach that channel and its terminal count does not arrive.
  ultrasndConfig.dma = 1;
  card.uploadMode = 1;
  for (std::uint32_t i = 0; i < 0x200; ++i)
    pc_.machine().Write8(0x90000 + i, static_cast<std::uint8_t>(i));
  const platform::VirtualTime start = pc_.machine().Now();
  CardSendBlock(kScratch, 0x200, 0x1000, 0, 0);
  // The limit is in the machine's virtual time and covers both the abandoned wait and the port
  // writes that follow.
  EXPECT_LT(pc_.machine().Now() - start, 2 * platform::kNanosPerSecond);
  // The fallback is kept: later uploads go by port writes without waiting again. The block that
  // failed is also sent, as the bytes checked below show.
  EXPECT_EQ(card.uploadMode, 0);
  for (std::uint32_t i = 0; i < 0x200; ++i) {
    ASSERT_EQ(pc_.gus()->DramByte(0x1000 + i), static_cast<std::uint8_t>(i)) << i;
  }
  EXPECT_TRUE(pc_.machine().InterruptsEnabled());
  pc::Bind(nullptr);
}

TEST(NoCardTest, NothingTouchesCardOrSystemPorts) {
  PcOptions options;
  // An empty environment leaves the player without any card settings to read.
  options.environment = {};
  PlayerPc pc_(options);
  modwriter::Module m;
  m.orders = {0};
  m.patterns.emplace_back(4);
  m.patterns[0].at(0, 0) = {428, 1, 0, 0};
  modwriter::Sample s;
  s.data.assign(200, 10);
  m.samples.push_back(s);
  pc_.WriteFile("a.mod", modwriter::WriteMod(m));
  // The card's ports lie at its base and at its base + 100h. With a base of 0 they would fall on
  // 000h and 100h, so these two ranges would catch accesses made without a configured card.
  PortTap& low = pc_.Tap(0x000, 0x01F, nullptr);
  PortTap& timer = pc_.Tap(0x040, 0x043, &pc_.pit());
  PortTap& high = pc_.Tap(0x100, 0x10F, nullptr);
  // Read before the player runs, to show afterwards that no interrupt line was enabled or disabled
  // for good.
  const std::uint8_t masterMask = pc_.pic().MasterMask();
  pc_.Run([&] {
    SetPlayerIrq(UltrasndIrq());
    SetPlayerDma(UltrasndDma());
    SetPlayerPort(UltrasndPort());
    // Loading succeeds without a card; only the sound is absent.
    EXPECT_EQ(LoadModule("a.mod", 0, 1), 0);
    StartPlayback(255, 0, 1);
    // Gives a timer or interrupt that playback had started the time to show up in the logs.
    pc_.machine().Advance(platform::kNanosPerSecond / 10);
    EXPECT_EQ(PlayerBeat(), 0);
    StopPlayback();
    FreeModule();
  });
  EXPECT_TRUE(low.log.empty());
  EXPECT_TRUE(high.log.empty());
  EXPECT_TRUE(timer.log.empty());
  EXPECT_EQ(pc_.pic().MasterMask(), masterMask);
}

}  // namespace
}  // namespace player
