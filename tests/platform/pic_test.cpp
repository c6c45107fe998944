#include "platform/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "pic_fixture.h"

namespace platform {
namespace {

TEST_F(PicFixture, IrqRaisedUnderCliIsDeliveredAtSti) {
  Hook(0x08);
  m.Out8(0x21, 0xFE);
  m.Cli();
  pic.RaiseIrq(0);
  m.Advance(10'000);
  EXPECT_EQ(count[0x08], 0);
  m.Sti();
  EXPECT_EQ(count[0x08], 1);
}

TEST_F(PicFixture, MaskedLineIsNeverDelivered) {
  Hook(0x0F);
  m.Out8(0x21, 0xFF);
  pic.RaiseIrq(7);
  m.Advance(10'000);
  EXPECT_EQ(count[0x0F], 0);
  m.Out8(0x21, 0x7F);  // unmasking lets the latched request through
  EXPECT_EQ(count[0x0F], 1);
}

TEST_F(PicFixture, SlaveIrqNeedsEoiToBothChipsBeforeTheNextOne) {
  Hook(0x73, /*eoi=*/false);
  m.Out8(0xA1, 0xF7);  // IRQ 11 = slave input 3
  m.Out8(0x21, 0xFB);  // cascade
  pic.RaiseIrq(11);
  EXPECT_EQ(count[0x73], 1);
  EXPECT_EQ(pic.InService(0), 0x04);
  EXPECT_EQ(pic.InService(1), 0x08);
  pic.RaiseIrq(11);
  EXPECT_EQ(count[0x73], 1);  // blocked while in service
  m.Out8(0xA0, 0x20);
  m.Out8(0x20, 0x20);
  EXPECT_EQ(count[0x73], 2);
}

// Requests on master lines taken in the order given, handlers that do not end them, then
// non-specific EOIs: each ends the highest-priority line in service, and a line of lower
// priority than one in service waits.
TEST_F(PicFixture, NonSpecificEoiEndsTheHighestPriorityLineInService) {
  struct Case {
    std::vector<int> raised;
    int eois;
    std::uint8_t in_service;
    std::uint8_t requests;
  };
  const Case cases[] = {
      {{3, 1}, 0, 0x0A, 0x00},                              // 1 outranks 3 and gets in on top of it
      {{3, 1}, 1, 0x08, 0x00},    {{1, 3}, 0, 0x02, 0x08},  // 3 waits behind 1
      {{1, 3}, 1, 0x08, 0x00},                              // ending 1 lets 3 in
      {{6, 4, 0}, 2, 0x40, 0x00}, {{6, 4, 0}, 3, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    Machine machine;
    Pic chip{machine};
    int runs = 0;
    for (int line = 0; line < 8; ++line) {
      machine.SetVector(static_cast<std::uint8_t>(0x08 + line),
                        machine.RegisterHandler(0xF000, "count", [&runs](Regs&) { ++runs; }));
    }
    machine.Out8(0x21, 0x00);
    for (int line : c.raised) chip.RaiseIrq(line);
    for (int i = 0; i < c.eois; ++i) machine.Out8(0x20, 0x20);
    EXPECT_EQ(chip.InService(0), c.in_service) << c.raised.size() << " raised, " << c.eois;
    EXPECT_EQ(chip.Requests(0), c.requests) << c.raised.size() << " raised, " << c.eois;
    EXPECT_EQ(chip.HasDeliverable(), false);
    EXPECT_EQ(runs, static_cast<int>(c.raised.size()) - __builtin_popcount(c.requests));
  }
}

// The machine asks the PIC only after a change that may have made a request deliverable, and
// takes nothing more to be deliverable after an acknowledge: every request must still come in,
// in priority order, as soon as it may.
TEST(PicDeliveryTest, EveryRequestComesInAsSoonAsItMay) {
  struct Case {
    const char* what;
    std::vector<int> raised_under_cli;  // then Sti
    int raise_inside = -1;              // raised by the first handler, with interrupts off
    int no_eoi = -1;                    // the line whose handler does not end it
    std::vector<int> order;             // lines in the order their handlers ran
  };
  const Case cases[] = {
      {"two waiting", {3, 1}, -1, -1, {1, 3}},
      {"one raised inside a handler", {1}, 0, -1, {1, 0}},
      {"lower one raised inside", {1}, 4, -1, {1, 4}},
      {"blocked until the late EOI", {4}, 5, 4, {4}},
      {"slave outranks master 3", {3, 11}, -1, -1, {11, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    Pic pic{m};
    std::vector<int> order;
    for (int line = 0; line < 16; ++line) {
      const auto vector = static_cast<std::uint8_t>(line < 8 ? 0x08 + line : 0x70 + line - 8);
      m.SetVector(vector, m.RegisterHandler(0xF000, "trace", [&, line](Regs&) {
        const bool first = order.empty();
        order.push_back(line);
        if (first && c.raise_inside >= 0) pic.RaiseIrq(c.raise_inside);
        if (line == c.no_eoi) return;
        if (line >= 8) m.Out8(0xA0, 0x20);
        m.Out8(0x20, 0x20);
      }));
    }
    m.Out8(0x21, 0x00);
    m.Out8(0xA1, 0x00);
    m.Cli();
    for (int line : c.raised_under_cli) pic.RaiseIrq(line);
    EXPECT_TRUE(order.empty());
    m.Sti();
    EXPECT_EQ(order, c.order);
    if (c.no_eoi >= 0) {  // ending the blocking line lets the waiting one in
      m.Out8(0x20, 0x20);
      EXPECT_EQ(order.size(), c.order.size() + 1);
    }
  }
}

TEST_F(PicFixture, Irq2ReachesVector0Ah) {
  Hook(0x0A);
  m.Out8(0x21, 0xFB);
  pic.RaiseIrq(2);
  EXPECT_EQ(count[0x0A], 1);
}

}  // namespace
}  // namespace platform
