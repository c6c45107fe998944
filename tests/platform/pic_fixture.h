// An 8259 pair on a bare machine with counting interrupt handlers, for the interrupt
// controller's and the timer's tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/pic.h"

namespace platform {

struct PicFixture : ::testing::Test {
  Machine m;
  Pic pic{m};
  int count[256] = {};
  void Hook(std::uint8_t vector, bool eoi = true) {
    m.SetVector(vector, m.RegisterHandler(0xF000, "count", [this, vector, eoi](Regs&) {
      ++count[vector];
      if (eoi) {
        if (vector >= 0x70) m.Out8(0xA0, 0x20);
        m.Out8(0x20, 0x20);
      }
    }));
  }
};

}  // namespace platform
