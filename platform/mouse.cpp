/*
 * Answers INT 33h from a position, its limits and a button state kept here. The constructor points
 * the vector at a handler in either case, and Int33 then picks the function by AX. Changes to
 * position or limits go through Clamp, except Reset, which sets both.
 */
#include "platform/mouse.h"

#include <algorithm>
#include <utility>

#include "platform/memory_map.h"

namespace platform {

// Without a driver the registers come back untouched, so a reset call still sees AX = 0, not
// FFFFh. The driver's handler captures `this`, so the object must outlive its use.
Mouse::Mouse(Machine& machine, bool installed) : machine_(machine), installed_(installed) {
  FarPtr entry;
  if (installed_) {
    entry = machine_.RegisterHandler(memory_map::kResidentDriverSegment, "mouse driver (INT 33h)",
                                     [this](Regs& r) { Int33(r); });
  } else {
    // The BIOS's bare IRET, where an unused vector points.
    entry = machine_.RegisterHandler(memory_map::kBiosCodeSegment,
                                     "no mouse driver (INT 33h, IRET)", [](Regs&) {});
  }
  machine_.SetVector(0x33, entry);
}

void Mouse::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  Clamp();
}

void Mouse::Clamp() {
  x_ = std::clamp(x_, min_x_, max_x_);
  y_ = std::clamp(y_, min_y_, max_y_);
}

void Mouse::Reset() {
  min_x_ = 0;
  max_x_ = 639;
  min_y_ = 0;
  max_y_ = 199;
  // The centre: (0 + 639 + 1) / 2 = 320, and likewise 100 down.
  x_ = (min_x_ + max_x_ + 1) / 2;
  y_ = (min_y_ + max_y_ + 1) / 2;
}

void Mouse::Int33(Regs& r) {
  machine_.Advance(kServiceCost);
  // Coordinates and limits are signed 16-bit values in the driver's interface.
  const int cx = static_cast<std::int16_t>(r.cx);
  const int dx = static_cast<std::int16_t>(r.dx);
  switch (r.ax) {
    case 0x0000:
      Reset();
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0003:
      r.bx = buttons_;
      r.cx = static_cast<std::uint16_t>(x_);
      r.dx = static_cast<std::uint16_t>(y_);
      break;
    case 0x0004:
      x_ = cx;
      y_ = dx;
      Clamp();
      // The hook gets the clamped position; MoveTo does not call it.
      if (position_hook_) position_hook_(x_, y_);
      break;
    case 0x0007:
      // Sorted because std::clamp needs min <= max.
      min_x_ = std::min(cx, dx);
      max_x_ = std::max(cx, dx);
      Clamp();
      break;
    case 0x0008:
      min_y_ = std::min(cx, dx);
      max_y_ = std::max(cx, dx);
      Clamp();
      break;
    default:
      break;  // the cursor and event functions are never asked for
  }
}

}  // namespace platform
