/*
 * Turns queued page events into the script actions of one frame. TakeFrame empties the queue in
 * order, tracking held keys and buttons so that repeated downs and stray button releases give
 * nothing, and adds the due key repeats at the end. It may stop early and leave events queued for
 * the next call.
 */
#include "host/web/page_input.h"

#include <functional>

#include "host/web/page_keys.h"

namespace host {

namespace {

int KeyId(const std::string& code) {
  // The mask keeps the id from being negative, so it cannot equal the -1 that Typematic uses for
  // no key.
  return static_cast<int>(std::hash<std::string>{}(code)&0x7FFFFFFF);
}

}  // namespace

void PageInput::KeyDown(const PageEvent& event, platform::VirtualTime now,
                        std::vector<ScriptAction>& out) {
  std::optional<BiosKey> bios;
  if (const auto pc = PcKeyForCode(event.code)) {
    bios =
        TranslatePcKey(pc->make, ModifiersForPage(event.modifiers), pc->keypad, pc->cursor_block);
  }
  keys_down_.insert(event.code);
  // The key is translated once, here: its repeats keep the modifiers of the press even if those
  // change later.
  typematic_.Press(KeyId(event.code), bios, now);
  if (bios) out.emplace_back(KeyEvent{*bios});
}

std::vector<ScriptAction> PageInput::TakeFrame(platform::VirtualTime now) {
  std::vector<ScriptAction> out;
  bool pressed_now[2] = {false, false};
  while (!queue_.empty()) {
    const PageEvent& event = queue_.front();
    const int b = event.button == MouseButton::kLeft ? 0 : 1;
    // With down, up and move queued together, this call gives the down and the next one gives the
    // up and the move.
    if (event.kind == PageEvent::Kind::kButtonUp && pressed_now[b]) break;
    // A blur releases the buttons too, so it waits in the same way.
    if (event.kind == PageEvent::Kind::kBlur && (pressed_now[0] || pressed_now[1])) break;
    switch (event.kind) {
      case PageEvent::Kind::kKeyDown:
        // The page's own repeat is dropped: ours runs on the virtual clock instead.
        if (keys_down_.count(event.code) == 0) KeyDown(event, now, out);
        break;
      case PageEvent::Kind::kKeyUp:
        keys_down_.erase(event.code);
        typematic_.Release(KeyId(event.code));
        break;
      case PageEvent::Kind::kMove:
        out.emplace_back(MouseMoveEvent{event.x, event.y});
        break;
      case PageEvent::Kind::kButtonDown:
        if (!button_down_[b]) {
          button_down_[b] = true;
          pressed_now[b] = true;
          out.emplace_back(ButtonEvent{event.button, true});
        }
        break;
      case PageEvent::Kind::kButtonUp:
        if (button_down_[b]) {
          button_down_[b] = false;
          out.emplace_back(ButtonEvent{event.button, false});
        }
        break;
      case PageEvent::Kind::kBlur:
        // The page no longer sees the keys and buttons: nothing stays held.
        for (const std::string& code : keys_down_) typematic_.Release(KeyId(code));
        keys_down_.clear();
        for (int i = 0; i < 2; ++i) {
          if (!button_down_[i]) continue;
          button_down_[i] = false;
          out.emplace_back(ButtonEvent{i == 0 ? MouseButton::kLeft : MouseButton::kRight, false});
        }
        break;
    }
    // Only now, since event refers to the front element.
    queue_.pop_front();
  }
  // Runs after the queue, so a key released in this frame no longer repeats.
  for (int n = typematic_.Due(now); n > 0; --n) {
    if (const auto key = typematic_.Held()) out.emplace_back(KeyEvent{*key});
  }
  return out;
}

}  // namespace host
