// Input from the page on its way to the session. Events arrive while the program is suspended
// between frames and are handed over at the next frame, in order, with two things the page
// itself does not give: the keyboard's own repeat (on the virtual clock, as in the window), and
// a latch for the mouse buttons, because the program polls the buttons once a frame and a
// click shorter than a frame would otherwise never be seen down.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "host/script.h"
#include "host/typematic.h"
#include "platform/machine.h"

namespace host {

struct PageEvent {
  enum class Kind : std::uint8_t { kKeyDown, kKeyUp, kMove, kButtonDown, kButtonUp, kBlur };
  Kind kind = Kind::kMove;
  std::string code;        // keys: KeyboardEvent.code
  unsigned modifiers = 0;  // keys: PageModifier bits
  int x = 0, y = 0;        // moves: frame pixel
  MouseButton button = MouseButton::kLeft;
};

class PageInput {
 public:
  void Push(PageEvent event) { queue_.push_back(std::move(event)); }
  // What the session gets this frame, at virtual time `now`: keys (with repeats that fell
  // due), pointer moves and button changes. A button that went down in this frame keeps its
  // release, and everything after it, for the next frame.
  std::vector<ScriptAction> TakeFrame(platform::VirtualTime now);
  std::size_t Pending() const { return queue_.size(); }

 private:
  void KeyDown(const PageEvent& event, platform::VirtualTime now, std::vector<ScriptAction>& out);

  std::deque<PageEvent> queue_;
  Typematic typematic_;
  std::set<std::string> keys_down_;
  bool button_down_[2] = {false, false};
};

}  // namespace host
