// Input scripts for the headless runner (and the window, for repeatable runs). One event a line:
//   FRAME key NAME | FRAME mouse X Y | FRAME press left|right | FRAME release left|right |
//   FRAME shot FILE.png | FRAME close | FRAME scan SS CC
// (`scan` gives a key by its BIOS scan and character codes in hexadecimal, as recordings do.)
// FRAME is the retrace count at which the event happens (0: before the program starts), or
// `end` for a shot of the screen as the run leaves it (after the program's exit or the stop); a
// second `close` stops the run at once, as a second close of the window does. A `#`
// at the start of a line or after a blank starts a comment. Events keep their file order within
// one frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/bios_key.h"

namespace host {

enum class MouseButton : std::uint8_t { kLeft, kRight };

struct KeyEvent {
  BiosKey key;
};
struct MouseMoveEvent {
  int x = 0, y = 0;
};
struct ButtonEvent {
  MouseButton button = MouseButton::kLeft;
  bool down = false;
};
struct ShotEvent {
  std::string file;
};
struct CloseEvent {};

using ScriptAction = std::variant<KeyEvent, MouseMoveEvent, ButtonEvent, ShotEvent, CloseEvent>;

// The frame of events that happen at the end of the run (only shots can).
inline constexpr std::uint64_t kEndOfRun = UINT64_MAX;

struct ScriptEvent {
  std::uint64_t frame = 0;
  ScriptAction action;
};

struct Script {
  // Sorted by frame; stable within a frame.
  std::vector<ScriptEvent> events;
};

struct ScriptResult {
  Script script;
  // Empty on success, else "line N: what is wrong".
  std::string error;
  bool ok() const { return error.empty(); }
};

ScriptResult ParseScript(std::string_view text);

// One script line (without the newline) that ParseScript reads back as `event`.
std::string FormatScriptEvent(const ScriptEvent& event);

}  // namespace host
