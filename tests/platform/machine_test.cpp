#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace platform {
namespace {

TEST(MachineTest, PortAccessCostsOneBusCycleAndUnmappedPortsFloat) {
  Machine m;
  EXPECT_EQ(m.In8(0x300), 0xFF);
  m.Out8(0x300, 1);
  m.Out16(0x300, 0x1234);
  EXPECT_EQ(m.Now(), 3 * kPortAccessCost);
}

TEST(MachineTest, Out16WritesLowByteToPortAndHighByteToNextPort) {
  struct Recorder : PortDevice {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint8_t In8(std::uint16_t) override { return 0; }
    void Out8(std::uint16_t port, std::uint8_t v) override { writes.emplace_back(port, v); }
  } rec;
  Machine m;
  m.MapPorts(0x3C4, 0x3C5, &rec);
  m.Out16(0x3C4, 0x0F02);
  ASSERT_EQ(rec.writes.size(), 2u);
  EXPECT_EQ(rec.writes[0], std::make_pair(std::uint16_t{0x3C4}, std::uint8_t{0x02}));
  EXPECT_EQ(rec.writes[1], std::make_pair(std::uint16_t{0x3C5}, std::uint8_t{0x0F}));
  EXPECT_EQ(m.Now(), kPortAccessCost);
}

TEST(MachineTest, EventsRunInTimeOrderAtTheirOwnTime) {
  Machine m;
  std::vector<std::pair<int, VirtualTime>> seen;
  auto a = m.AddEvent("a", [&] { seen.emplace_back(1, m.Now()); });
  auto b = m.AddEvent("b", [&] { seen.emplace_back(2, m.Now()); });
  m.Schedule(b, 5'000);
  m.Schedule(a, 2'500);
  m.Advance(10'000);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(1, VirtualTime{2'500}));
  EXPECT_EQ(seen[1], std::make_pair(2, VirtualTime{5'000}));
  EXPECT_EQ(m.Now(), 10'000u);
}

// The scheduler keeps its slots in a queue in the order they fall due instead of scanning for
// the next one on every step. A plain scan over all slots, driven by the same random schedules
// and cancels, with callbacks that reschedule themselves and move another slot, must see the
// same events run at the same times in the same order.
TEST(MachineTest, SchedulerRunsWhatAPlainScanWouldRun) {
  constexpr int kSlots = 5;
  // Even slots come back by themselves this much later; odd ones run once, and move the slot
  // after them in front of, between or behind the others (or take it off, from slot 3).
  auto comeback = [](int slot) { return VirtualTime{1'000} * (1 + slot / 2); };
  auto moved = [](int slot) { return slot == 3 ? VirtualTime{0} : VirtualTime{500} * slot; };
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Machine m;
    std::vector<std::pair<int, VirtualTime>> seen, expected;
    std::vector<Machine::EventId> ids;
    for (int i = 0; i < kSlots; ++i) {
      ids.push_back(m.AddEvent("e", [&, i] {
        seen.emplace_back(i, m.Now());
        if (i % 2 == 0) {
          m.Schedule(ids[i], m.Now() + comeback(i));
        } else if (moved(i) == 0) {
          m.Cancel(ids[(i + 1) % kSlots]);
        } else {
          m.Schedule(ids[(i + 1) % kSlots], m.Now() + moved(i));
        }
      }));
    }
    // The reference: scheduled flag and time per slot, the earliest due found by a scan.
    std::vector<std::pair<bool, VirtualTime>> slots(kSlots, {false, 0});
    auto due_by = [&slots](VirtualTime t) {
      int due = -1;
      for (int i = 0; i < kSlots; ++i) {
        if (slots[i].first && slots[i].second <= t &&
            (due < 0 || slots[i].second < slots[due].second))
          due = i;
      }
      return due;
    };
    VirtualTime now = 0;
    for (int step = 0; step < 300; ++step) {
      const int slot = pick(kSlots);
      switch (pick(3)) {
        case 0: {
          const VirtualTime at = now + 1'000 * pick(6);  // sometimes now itself
          m.Schedule(ids[slot], at);
          slots[slot] = {true, at};
          break;
        }
        case 1:
          m.Cancel(ids[slot]);
          slots[slot].first = false;
          break;
        default: {
          const VirtualTime target = now + 1'000 * pick(4);
          m.AdvanceTo(target);
          for (int due; (due = due_by(target)) >= 0;) {
            now = std::max(now, slots[due].second);
            slots[due].first = false;
            expected.emplace_back(due, now);
            if (due % 2 == 0) {
              slots[due] = {true, now + comeback(due)};
            } else {
              const int other = (due + 1) % kSlots;
              slots[other] = {moved(due) != 0, now + moved(due)};
            }
          }
          now = target;
          break;
        }
      }
      ASSERT_EQ(m.Now(), now) << "seed " << seed << " step " << step;
      for (int i = 0; i < kSlots; ++i) ASSERT_EQ(m.IsScheduled(ids[i]), slots[i].first);
    }
    EXPECT_EQ(seen, expected) << "seed " << seed;
    EXPECT_GT(seen.size(), 50u);  // the walk did exercise the scheduler
  }
}

// A handler may replace itself while it runs (a driver re-hooking its own entry point); the
// running one keeps its state until it returns, and lookups see the new one right away.
TEST(MachineTest, HandlerReplacedWhileItRunsFinishesAsItself) {
  Machine m;
  const FarPtr entry{0x0100, 0x2000};
  std::vector<int> trace;
  int replacement_runs = 0;
  const int tag = 7;
  m.RegisterHandlerAt(entry, "first", [&, tag](Regs& r) {
    m.RegisterHandlerAt(entry, "second", [&](Regs&) { ++replacement_runs; });
    EXPECT_EQ(m.HandlerName(entry), "second");
    trace.push_back(tag);  // a capture read after the replacement
    r.ax = static_cast<std::uint16_t>(tag);
  });
  m.SetVector(0x99, entry);
  EXPECT_EQ(m.HandlerName(entry), "first");
  Regs r;
  m.Int(0x99, r);
  EXPECT_EQ(trace, std::vector<int>{7});
  EXPECT_EQ(r.ax, 7);
  m.Int(0x99, r);
  m.JumpFar(entry, r);
  EXPECT_EQ(replacement_runs, 2);
  EXPECT_FALSE(m.HasHandlerAt(FarPtr{0x0110, 0x2000}));
  EXPECT_TRUE(m.HasHandlerAt(entry));
}

int plain_handler_runs = 0;
void CountingHandler(Regs& r) {
  ++plain_handler_runs;
  r.bx = 0x1111;
}

// A handler registered as a plain function is called as one; replaced by a closure or
// replacing one, the vector reaches whichever is registered now, by INT and by a hardware
// interrupt alike.
TEST(MachineTest, PlainFunctionAndClosureHandlersReplaceEachOther) {
  struct AlwaysRequests : InterruptController {
    bool Acknowledge(std::uint8_t& vector) override {
      vector = 0x99;
      return true;
    }
  } controller;
  Machine m;
  m.SetInterruptController(&controller);
  const FarPtr entry{0x0100, 0x2000};
  m.SetVector(0x99, entry);
  int closure_runs = 0;
  plain_handler_runs = 0;
  Regs r;
  m.RegisterHandlerAt(entry, "plain", &CountingHandler);
  m.Int(0x99, r);
  EXPECT_EQ(r.bx, 0x1111);
  m.RegisterHandlerAt(entry, "closure", [&](Regs& regs) {
    ++closure_runs;
    regs.bx = 0x2222;
  });
  m.Int(0x99, r);
  EXPECT_EQ(r.bx, 0x2222);
  m.RegisterHandlerAt(entry, "plain again", &CountingHandler);
  m.InterruptRequested();  // delivered at once, interrupts being on
  EXPECT_EQ(plain_handler_runs, 2);
  EXPECT_EQ(closure_runs, 1);
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST(MachineTest, SegmentOffsetAddressingWrapsAtOneMebibyte) {
  Machine m;
  m.Write8(FarPtr{0x0010, 0xFFFF}, 0xAB);  // FFFF:0010 = 100000h -> 0
  EXPECT_EQ(m.Ram()[0], 0xAB);
  m.Write16(FarPtr{0x0002, 0x1234}, 0xBEEF);
  EXPECT_EQ(m.Read8(0x12342), 0xEF);
  EXPECT_EQ(m.Read8(0x12343), 0xBE);
}

TEST(MachineTest, IntRunsTheHandlerTheVectorNamesWithInterruptsOff) {
  Machine m;
  bool flag_inside = true;
  FarPtr h = m.RegisterHandler(0xF000, "test", [&](Regs& r) {
    flag_inside = m.InterruptsEnabled();
    r.ax = 0x4242;
  });
  m.SetVector(0x99, h);
  EXPECT_EQ(m.Read16(0x99 * 4), h.offset);
  EXPECT_EQ(m.Read16(0x99 * 4 + 2), h.segment);
  Regs r;
  m.Int(0x99, r);
  EXPECT_EQ(r.ax, 0x4242);
  EXPECT_FALSE(flag_inside);
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST(MachineTest, VectorWithoutHandlerIsAMachineFault) {
  Machine m;
  m.SetVector(0x99, FarPtr{0x1234, 0x5678});
  Regs r;
  EXPECT_THROW(m.Int(0x99, r), MachineFault);
  EXPECT_THROW(m.JumpFar(FarPtr{0, 0x9999}, r), MachineFault);
}

TEST(MachineTest, HookedVectorIsRestoredByteForByte) {
  Machine m;
  m.SetVector(0x99, FarPtr{0x1234, 0xF000});
  std::uint8_t before[4];
  m.ReadBlock(0x99 * 4, before, 4);
  const FarPtr saved = m.GetVector(0x99);
  m.SetVector(0x99, m.RegisterHandler(0x2000, "hook", [](Regs&) {}));
  m.SetVector(0x99, saved);
  std::uint8_t after[4];
  m.ReadBlock(0x99 * 4, after, 4);
  EXPECT_EQ(0, std::memcmp(before, after, 4));
}

}  // namespace
}  // namespace platform
