/*
 * Converts between script text and ScriptEvents. ParseScript cuts the text into lines, StripLine
 * removes comments and outer blanks, and ParseLine reads the words with NextWord, which shortens
 * the caller's view as it goes; what remains after the expected words is reported as an error. The
 * first bad line ends the parse with its number and an empty event list. FormatScriptEvent goes
 * the other way and writes keys as scan lines, whatever name they had.
 */
#include "host/script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "host/launch_options.h"

namespace host {
namespace {

bool IsBlank(char c) {
  // Counting '\r' as a blank lets files with CR LF line ends parse like any other.
  return c == ' ' || c == '\t' || c == '\r';
}

// The line without its comment and without surrounding blanks.
std::string_view StripLine(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A '#' inside a word is kept, so "shot a#1.png" keeps its full name.
    if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) {
      line = line.substr(0, i);
      break;
    }
  }
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// Takes the next blank-separated word off `rest`.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  // Together with the loop below, this leaves `rest` empty exactly when nothing but blanks
  // followed the word, which the callers test for.
  rest.remove_prefix(end);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return word;
}

// A minus sign is accepted only for signed types: "-5" is no frame number, but it parses as a
// mouse coordinate and is then refused by the range check.
template <typename T>
std::optional<T> ParseNumber(std::string_view word) {
  T value{};
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint8_t> ParseHexByte(std::string_view word) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
  // Two digits at most keep the value within a byte; "0x1C" is refused for its length.
  if (word.empty() || word.size() > 2 || ec != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Text from the script as an error message quotes it: control bytes (a terminal would take
// them as commands) shown as '?', and no more than a sane length.
std::string Quote(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
    // As unsigned, bytes from 80h up are not mistaken for control bytes, so UTF-8 text passes
    // unchanged.
    const auto c = static_cast<unsigned char>(text[i]);
    quoted += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  quoted += text.size() > kLongest ? "\"..." : "\"";
  return quoted;
}

std::optional<MouseButton> ParseButton(std::string_view word) {
  if (word == "left") return MouseButton::kLeft;
  if (word == "right") return MouseButton::kRight;
  return std::nullopt;
}

// Parses one stripped, non-empty line into `event`; returns an error text or "".
std::string ParseLine(std::string_view rest, ScriptEvent& event) {
  const std::string_view frame_word = NextWord(rest);
  const bool at_end = frame_word == "end";
  const auto frame = at_end ? kEndOfRun : ParseNumber<std::uint64_t>(frame_word);
  // A number equal to the reserved kEndOfRun is refused; only the word "end" stands for it.
  if (!frame || (*frame == kEndOfRun && !at_end)) {
    return "frame number expected, got " + Quote(frame_word);
  }
  event.frame = *frame;
  const std::string_view verb = NextWord(rest);
  if (at_end && verb != "shot") return "only a shot can happen at the end";
  if (verb == "key") {
    const std::string_view name = NextWord(rest);
    if (name.empty()) return "key needs a name (after a blank # starts a comment: key Hash)";
    if (!rest.empty()) return "unexpected " + Quote(rest) + " after the key name";
    const auto key = KeyForName(name);
    if (!key) return "unknown key " + Quote(name);
    event.action = KeyEvent{*key};
    return "";
  }
  if (verb == "scan") {
    // Each call takes one word, so the order of these two lines decides which byte is which: "scan
    // 1C 0D" gives scan code 1Ch and character 0Dh. A missing word is empty and fails in
    // ParseHexByte.
    const auto scan = ParseHexByte(NextWord(rest));
    const auto character = ParseHexByte(NextWord(rest));
    if (!scan || !character || !rest.empty()) return "scan needs two hexadecimal bytes";
    event.action = KeyEvent{BiosKey{*scan, *character}};
    return "";
  }
  if (verb == "mouse") {
    const auto x = ParseNumber<int>(NextWord(rest));
    const auto y = ParseNumber<int>(NextWord(rest));
    if (!x || !y || !rest.empty()) return "mouse needs X Y";
    if (*x < 0 || *x > 639 || *y < 0 || *y > 399) return "mouse position outside 640x400";
    event.action = MouseMoveEvent{*x, *y};
    return "";
  }
  if (verb == "press" || verb == "release") {
    const auto button = ParseButton(NextWord(rest));
    if (!button || !rest.empty()) return std::string(verb) + " needs left or right";
    // The two verbs share this branch, and the flag is true for a press.
    event.action = ButtonEvent{*button, verb == "press"};
    return "";
  }
  if (verb == "shot") {
    // The rest of the line is the file name, blanks and all.
    if (rest.empty()) return "shot needs a file name";
    if (rest.find('\0') != std::string_view::npos) return "a shot name cannot hold a NUL byte";
    if (!IsPngName(rest)) return "a shot name must end in .png, got " + Quote(rest);
    event.action = ShotEvent{std::string(rest)};
    return "";
  }
  if (verb == "close") {
    if (!rest.empty()) return "unexpected " + Quote(rest) + " after close";
    event.action = CloseEvent{};
    return "";
  }
  if (verb.empty()) return "event expected after the frame number";
  return "unknown event " + Quote(verb);
}

}  // namespace

ScriptResult ParseScript(std::string_view text) {
  ScriptResult result;
  int line_number = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // line in the file.
    ++line_number;
    const std::size_t end = text.find('\n');
    const std::string_view line = StripLine(text.substr(0, end));
    // A last line without a newline uses up all the text, which ends the loop. `line` stays valid
    // because only the view moves, not the characters.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    ScriptEvent event;
    std::string error = ParseLine(line, event);
    if (!error.empty()) {
      result.error = "line " + std::to_string(line_number) + ": " + error;
      result.script.events.clear();
      return result;
    }
    result.script.events.push_back(std::move(event));
  }
  // Lines may come in any frame order. Being stable, the sort keeps events of one frame as
  // written, such as a press before its release.
  std::stable_sort(result.script.events.begin(), result.script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return result;
}

std::string FormatScriptEvent(const ScriptEvent& event) {
  // The end has to be written as a word, because ParseLine refuses its numeric value.
  std::string line = (event.frame == kEndOfRun ? "end" : std::to_string(event.frame)) + " ";
  const ScriptAction& a = event.action;
  if (const auto* key = std::get_if<KeyEvent>(&a)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "scan %02X %02X", key->key.scan, key->key.character);
    line += hex;
  } else if (const auto* move = std::get_if<MouseMoveEvent>(&a)) {
    line += "mouse " + std::to_string(move->x) + " " + std::to_string(move->y);
  } else if (const auto* button = std::get_if<ButtonEvent>(&a)) {
    line += button->down ? "press " : "release ";
    line += button->button == MouseButton::kLeft ? "left" : "right";
  } else if (const auto* shot = std::get_if<ShotEvent>(&a)) {
    line += "shot " + shot->file;
  } else {
    line += "close";
  }
  return line;
}

}  // namespace host
