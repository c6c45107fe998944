// The INT 33h mouse driver: reset (0), read position and buttons (3), set position (4),
// horizontal and vertical range (7, 8). The host feeds absolute positions in 640x400 screen
// pixels and the button state; the driver keeps the position inside the ranges the program set.
//
// Without a driver, INT 33h leads to the BIOS's bare IRET, as an unused vector does: the reset
// call then comes back with AX = 0 untouched, which is how programs detect "no driver".
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace platform {

class Mouse {
 public:
  static constexpr VirtualTime kServiceCost = 5'000;
  static constexpr std::uint16_t kButtonLeft = 0x01;
  static constexpr std::uint16_t kButtonRight = 0x02;

  Mouse(Machine& machine, bool installed);
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  bool Installed() const { return installed_; }

  // ---- Host side ----
  // The host pointer is at (x, y); the driver's position follows, kept inside its ranges.
  void MoveTo(int x, int y);
  // Button state, bit 0 left, bit 1 right.
  void SetButtons(std::uint16_t buttons) { buttons_ = buttons & (kButtonLeft | kButtonRight); }
  // Called when the program sets the position (function 4), with the position the driver took,
  // so that the window can move the host pointer there.
  void SetPositionHook(std::function<void(int x, int y)> hook) { position_hook_ = std::move(hook); }

  // ---- Driver state ----
  int X() const { return x_; }
  int Y() const { return y_; }

 private:
  void Int33(Regs& r);
  void Reset();
  void Clamp();

  Machine& machine_;
  bool installed_;
  std::function<void(int, int)> position_hook_;
  // The driver's virtual screen after a reset in the 80x25 text and 640x200 graphics modes.
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  int x_ = 320, y_ = 100;
  std::uint16_t buttons_ = 0;
};

}  // namespace platform
