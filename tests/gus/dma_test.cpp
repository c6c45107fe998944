// The 8237 pair on its own, driven through its ports with a device that pulls every unit at
// once.
#include "platform/dma.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

struct Ports {
  std::uint8_t address, count, page, status, mask, mode, flip_flop;
};
Ports PortsOf(int ch) {
  static constexpr std::uint8_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  if (ch < 4) {
    return {static_cast<std::uint8_t>(2 * ch),
            static_cast<std::uint8_t>(2 * ch + 1),
            kPage[ch],
            0x08,
            0x0A,
            0x0B,
            0x0C};
  }
  return {static_cast<std::uint8_t>(0xC0 + 4 * (ch - 4)),
          static_cast<std::uint8_t>(0xC2 + 4 * (ch - 4)),
          kPage[ch],
          0xD0,
          0xD4,
          0xD6,
          0xD8};
}

// Records what it pulls and how often the controller calls it.
struct Device : DmaDevice {
  int catch_ups = 0;
  std::vector<int> changed;
  void DmaCatchUp() override { ++catch_ups; }
  void DmaChannelChanged(int channel) override { changed.push_back(channel); }
};

struct DmaControllerTest : ::testing::Test {
  Machine m;
  Dma dma{m};

  // Programs `ch` as the player does: mask, flip-flop, mode, address, count, page, unmask.
  void Program(int ch, std::uint8_t mode, std::uint16_t address, std::uint16_t count,
               std::uint8_t page) {
    const Ports p = PortsOf(ch);
    m.Out8(p.mask, static_cast<std::uint8_t>((ch & 3) | 4));
    m.Out8(p.flip_flop, 0);
    m.Out8(p.mode, static_cast<std::uint8_t>((ch & 3) | mode));
    m.Out8(p.address, address & 0xFF);
    m.Out8(p.address, address >> 8);
    m.Out8(p.count, count & 0xFF);
    m.Out8(p.count, count >> 8);
    m.Out8(p.page, page);
    m.Out8(p.mask, static_cast<std::uint8_t>(ch & 3));
  }
  std::vector<std::uint8_t> PullAll(int ch) {
    std::vector<std::uint8_t> got;
    std::uint8_t unit[2];
    while (dma.CanTransfer(ch)) {
      const Dma::Result r = dma.Transfer(ch, unit, 1);
      if (r.units == 0) break;
      got.insert(got.end(), unit, unit + Dma::UnitBytes(ch));
    }
    return got;
  }
};

TEST_F(DmaControllerTest, MovesCountPlusOneUnitsThenMasksAndFlagsTerminalCount) {
  struct Case {
    int channel;
    std::uint16_t address;  // as programmed: bytes on 0-3, words on 5-7
    std::uint16_t count;
    std::uint8_t page;
    std::uint32_t physical;
  };
  const Case cases[] = {
      {1, 0x0010, 15, 0x09, 0x90010},  // 16 bytes
      {3, 0xFFFE, 0, 0x02, 0x2FFFE},   // a single byte
      {5, 0x8008, 7, 0x09, 0x90010},   // 8 words from (page & FEh) << 16 | address << 1
      {7, 0x0000, 3, 0x05, 0x40000},   // page bit 0 is ignored on word channels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    for (std::uint32_t i = 0; i < 64; ++i)
      m.Write8(c.physical + i, static_cast<std::uint8_t>(i + 1));
    Program(c.channel, 0x48, c.address, c.count, c.page);
    EXPECT_EQ(dma.PhysicalAddress(c.channel), c.physical);
    const std::vector<std::uint8_t> got = PullAll(c.channel);
    const std::size_t bytes = (c.count + 1u) * Dma::UnitBytes(c.channel);
    ASSERT_EQ(got.size(), bytes);
    for (std::size_t i = 0; i < bytes; ++i) EXPECT_EQ(got[i], i + 1);
    EXPECT_TRUE(dma.Masked(c.channel));
    EXPECT_EQ(dma.CurrentCount(c.channel), 0xFFFF);
    const std::uint8_t status_port = PortsOf(c.channel).status;
    const std::uint8_t bit = static_cast<std::uint8_t>(1 << (c.channel & 3));
    EXPECT_EQ(m.In8(status_port) & bit, bit);
    EXPECT_EQ(m.In8(status_port) & bit, 0);  // reading cleared it
  }
}

TEST_F(DmaControllerTest, AddressWrapsInsideItsPageAndAutoInitReloads) {
  m.Write8(0x3FFFF, 0xAA);
  m.Write8(0x30000, 0xBB);
  m.Write8(0x40000, 0xCC);
  Program(2, 0x48 | Dma::kModeAutoInit, 0xFFFF, 1, 0x03);
  std::uint8_t unit[2];
  EXPECT_EQ(dma.Transfer(2, unit, 2).units, 2u);
  EXPECT_EQ(unit[0], 0xAA);
  EXPECT_EQ(unit[1], 0xBB);  // no carry into the page
  EXPECT_FALSE(dma.Masked(2));
  EXPECT_EQ(dma.CurrentAddress(2), 0xFFFF);
  EXPECT_EQ(dma.CurrentCount(2), 1);
}

// Transfers over plain memory are copied in runs; behind a memory device they go unit by unit.
// Both must move the same data, stop at the same units and leave the same registers, across
// page wraps, terminal counts inside a pull and auto-initialised restarts.
TEST(DmaRunsTest, CopiedRunsMoveWhatUnitByUnitTransfersMove) {
  // Memory that is not plain RAM: a device in every 64 KiB window, holding the same bytes.
  struct Backing : MemoryDevice {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x100000);
    std::uint8_t MemRead8(std::uint32_t linear) override { return bytes[linear]; }
    void MemWrite8(std::uint32_t linear, std::uint8_t v) override { bytes[linear] = v; }
  };
  struct Case {
    int channel;
    std::uint8_t mode;  // read or write, maybe auto-initialised
    std::uint16_t address, count;
    std::uint8_t page;
    std::size_t pull;  // units asked for per Transfer call
    int pulls;
  };
  const std::uint8_t kRead = Dma::kModeRead | 0x40, kWrite = Dma::kModeWrite | 0x40;
  const Case cases[] = {
      {1, kRead, 0x0010, 999, 0x09, 300, 5},                      // terminal count mid-pull
      {3, kRead, 0xFF00, 0x0400, 0x02, 700, 3},                   // wraps inside the page
      {1, kRead | Dma::kModeAutoInit, 0x1000, 99, 0x04, 64, 12},  // restarts, keeps going
      {5, kRead, 0xFFF0, 0x0100, 0x09, 50, 8},                    // word channel, wraps
      {6, kWrite | Dma::kModeAutoInit, 0x2000, 40, 0x06, 33, 6},  // stores into memory
      {2, kWrite, 0xFFFE, 9, 0x07, 4, 4},                         // stores across the wrap
      {0, kRead, 0x0000, 0xFFFF, 0x0E, 0x8000, 3},                // a whole page at once
      {7, kRead, 0x0000, 15, 0xF0, 16, 1},                        // above 1 MiB: wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " address " << c.address);
    struct Run {
      std::vector<std::uint8_t> data;
      std::vector<std::pair<std::size_t, bool>> results;
      std::uint16_t address, count;
      bool masked;
      std::vector<std::uint8_t> memory;
    } runs[2];
    for (int behind_device = 0; behind_device < 2; ++behind_device) {
      Machine m;
      Dma dma{m};
      Backing backing;
      if (behind_device) {
        for (std::uint32_t w = 0; w < 16; ++w) m.MapMemory(w << 16, &backing);
      }
      for (std::uint32_t a = 0; a < 0x100000; a += 7)
        m.Write8(a, static_cast<std::uint8_t>(a >> 3));
      const Ports p = PortsOf(c.channel);
      m.Out8(p.mask, static_cast<std::uint8_t>((c.channel & 3) | 4));
      m.Out8(p.flip_flop, 0);
      m.Out8(p.mode, static_cast<std::uint8_t>((c.channel & 3) | c.mode));
      m.Out8(p.address, c.address & 0xFF);
      m.Out8(p.address, c.address >> 8);
      m.Out8(p.count, c.count & 0xFF);
      m.Out8(p.count, c.count >> 8);
      m.Out8(p.page, c.page);
      m.Out8(p.mask, static_cast<std::uint8_t>(c.channel & 3));
      Run& run = runs[behind_device];
      const std::size_t unit = Dma::UnitBytes(c.channel);
      for (int i = 0; i < c.pulls; ++i) {
        std::vector<std::uint8_t> data(c.pull * unit);
        for (std::size_t k = 0; k < data.size(); ++k)
          data[k] = static_cast<std::uint8_t>(k * 3 + i);
        const Dma::Result r = dma.Transfer(c.channel, data.data(), c.pull);
        run.results.emplace_back(r.units, r.terminal_count);
        run.data.insert(run.data.end(), data.begin(), data.begin() + r.units * unit);
      }
      run.address = dma.CurrentAddress(c.channel);
      run.count = dma.CurrentCount(c.channel);
      run.masked = dma.Masked(c.channel);
      for (std::uint32_t a = 0; a < 0x100000; ++a) run.memory.push_back(m.Read8(a));
    }
    EXPECT_EQ(runs[0].results, runs[1].results);
    EXPECT_EQ(runs[0].data, runs[1].data);
    EXPECT_EQ(runs[0].address, runs[1].address);
    EXPECT_EQ(runs[0].count, runs[1].count);
    EXPECT_EQ(runs[0].masked, runs[1].masked);
    EXPECT_TRUE(runs[0].memory == runs[1].memory);
  }
}

// A wait for terminal count through PollIn8 must be the loop of In8 it stands for: the same
// value, the same number of reads, the same time after it and the same events on the way,
// whether the count runs out early, late or never, with other channels' bits in the status.
TEST(DmaPollTest, PollingTheStatusIsTheLoopOfReadsItStandsFor) {
  struct Case {
    const char* what;
    VirtualTime tc_at;        // when the device pulls the last unit (0: never)
    VirtualTime request_at;   // when the device raises its request line (0: never)
    VirtualTime other_tc_at;  // when another channel reaches terminal count (0: never)
    bool tc_before;           // terminal count already there when the wait starts
    int max_polls;
  };
  const Case cases[] = {
      {"comes in time", 250'500, 0, 0, false, 1'000},
      {"on a poll's edge", 300'000, 0, 0, false, 1'000},
      {"never comes", 0, 0, 0, false, 777},
      {"after the last poll", 2'000'000, 0, 0, false, 1'000},
      {"request line moves first", 400'000, 120'000, 0, false, 1'000},
      {"another channel ends first", 500'000, 0, 90'000, false, 1'000},
      {"another channel ended before", 500'000, 0, 1, false, 1'000},
      {"already there", 0, 0, 0, true, 1'000},
      {"a single poll", 0, 0, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::uint8_t value;
      int polls;
      VirtualTime end;
      std::vector<VirtualTime> events;
      bool operator==(const Outcome&) const = default;
    } outcomes[2];
    for (int by_poll = 0; by_poll < 2; ++by_poll) {
      Machine m;
      Dma dma{m};
      Outcome& out = outcomes[by_poll];
      // Channel 1 waits for its count; channel 3 is another transfer on the same controller.
      for (int ch : {1, 3}) {
        const Ports p = PortsOf(ch);
        m.Out8(p.mode, static_cast<std::uint8_t>(ch | 0x48));
        m.Out8(p.count, 0);
        m.Out8(p.count, 0);
        m.Out8(p.mask, static_cast<std::uint8_t>(ch));
      }
      std::uint8_t unit = 0;
      auto finish = [&](int ch) {
        out.events.push_back(m.Now());
        dma.Transfer(ch, &unit, 1);
      };
      const auto tc = m.AddEvent("tc", [&] { finish(1); });
      const auto other = m.AddEvent("other", [&] { finish(3); });
      const auto request = m.AddEvent("request", [&] {
        out.events.push_back(m.Now());
        dma.SetRequest(1, true);
      });
      const auto idle = m.AddEvent("idle", [&] { out.events.push_back(m.Now()); });
      m.Schedule(idle, 180'000);  // changes nothing, but the wait runs through it
      if (c.tc_at) m.Schedule(tc, c.tc_at);
      if (c.request_at) m.Schedule(request, c.request_at);
      if (c.other_tc_at) m.Schedule(other, c.other_tc_at);
      if (c.tc_before) dma.Transfer(1, &unit, 1);
      m.Advance(10'000);
      if (by_poll) {
        const Machine::PollResult r = m.PollIn8(0x08, 0x02, c.max_polls);
        out.value = r.value;
        out.polls = r.polls;
      } else {
        out.polls = 0;
        do {
          out.value = m.In8(0x08);
          ++out.polls;
        } while (!(out.value & 0x02) && out.polls < c.max_polls);
      }
      out.end = m.Now();
    }
    EXPECT_EQ(outcomes[0].value, outcomes[1].value);
    EXPECT_EQ(outcomes[0].polls, outcomes[1].polls);
    EXPECT_EQ(outcomes[0].end, outcomes[1].end);
    EXPECT_EQ(outcomes[0].events, outcomes[1].events);
  }
  // Other registers change as they are read (the byte pointer flip-flop): every read is made.
  for (int max_polls : {4, 5}) {
    Machine m;
    Dma dma{m};
    m.Out8(0x03, 0xFF);
    m.Out8(0x03, 0x12);
    m.Out8(0x0C, 0);
    EXPECT_EQ(m.PollIn8(0x03, 0x00, max_polls).value, max_polls % 2 ? 0xFF : 0x12);
    EXPECT_EQ(m.Now(), VirtualTime(3 + max_polls) * kPortAccessCost);
  }
}

TEST_F(DmaControllerTest, WriteTransfersStoreAndDecrementModeCountsDown) {
  Program(0, Dma::kModeWrite | Dma::kModeDecrement | 0x40, 0x0102, 2, 0x05);
  std::uint8_t data[3] = {1, 2, 3};
  const Dma::Result r = dma.Transfer(0, data, 3);
  EXPECT_EQ(r.units, 3u);
  EXPECT_TRUE(r.terminal_count);
  EXPECT_EQ(m.Read8(0x50102), 1);
  EXPECT_EQ(m.Read8(0x50101), 2);
  EXPECT_EQ(m.Read8(0x50100), 3);
}

TEST_F(DmaControllerTest, RegistersReadBackThroughTheFlipFlopAndMaskedChannelsDoNotMove) {
  Program(6, 0x48, 0x1234, 0x5678, 0x12);
  m.Out8(0xD8, 0);
  EXPECT_EQ(m.In8(0xC8), 0x34);
  EXPECT_EQ(m.In8(0xC8), 0x12);
  EXPECT_EQ(m.In8(0xCA), 0x78);
  EXPECT_EQ(m.In8(0xCA), 0x56);
  EXPECT_EQ(m.In8(0x89), 0x12);
  EXPECT_EQ(m.In8(0xC9), 0x34);  // address line 0 is not decoded on the second controller
  m.Out8(0xD4, 0x06);            // mask channel 6
  std::uint8_t unit[2];
  EXPECT_EQ(dma.Transfer(6, unit, 1).units, 0u);
  m.Out8(0xDC, 0);  // clear all masks
  EXPECT_EQ(dma.Transfer(6, unit, 1).units, 1u);
  m.Out8(0x08, 0x04);  // disable the first controller
  Program(1, 0x48, 0, 5, 0);
  EXPECT_FALSE(dma.CanTransfer(1));
}

TEST_F(DmaControllerTest, DevicesAreCaughtUpBeforeEveryAccessAndToldOfChanges) {
  Device device;
  dma.Attach(5, &device);
  dma.SetRequest(5, true);
  EXPECT_EQ(m.In8(0xD0) & 0x20, 0x20);  // request pending for channel 5
  const int before = device.catch_ups;
  Program(5, 0x48, 0, 1, 0);
  EXPECT_EQ(device.catch_ups, before + 9);
  EXPECT_GE(device.changed.size(), 6u);
  for (int ch : device.changed) EXPECT_EQ(ch, 5);
}

}  // namespace
}  // namespace platform
