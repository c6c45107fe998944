/*
 * Checks the script language in both directions: ParseScript turns text into events ordered by
 * frame, and FormatScriptEvent turns an event back into a line. A parse yields either events or an
 * error that names the line, not both. The tests cover accepted forms, ordering, rejected lines
 * and a round trip.
 */
#include "host/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

TEST(ScriptTest, ReadsEveryKindOfEvent) {
  // Ten lines give eight events, since the comment line and the blank one add none. The last line
  // ends in CR LF, which must not count as text after close. 639 and 399 are the largest
  // coordinates accepted.
  const ScriptResult r = ParseScript(
      "# a tour\n"
      "10 key Down\n"
      "\n"
      "  12   key   e   # trailing comment\n"
      "20 mouse 639 399\n"
      "21 press left\n"
      "22 release right\n"
      "30 shot out/menu shot#1.png\n"
      "31 scan 48 38\n"
      "40 close\r\n");
  ASSERT_TRUE(r.ok()) << r.error;
  const auto& e = r.script.events;
  // Stops here on a wrong count, because the checks below index up to e[7].
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].frame, 10u);
  EXPECT_EQ(std::get<KeyEvent>(e[0].action).key, (BiosKey{0x50, 0}));
  EXPECT_EQ(std::get<KeyEvent>(e[1].action).key, (BiosKey{0x12, 'e'}));
  EXPECT_EQ(std::get<MouseMoveEvent>(e[2].action).x, 639);
  EXPECT_EQ(std::get<MouseMoveEvent>(e[2].action).y, 399);
  EXPECT_EQ(std::get<ButtonEvent>(e[3].action).button, MouseButton::kLeft);
  EXPECT_TRUE(std::get<ButtonEvent>(e[3].action).down);
  EXPECT_EQ(std::get<ButtonEvent>(e[4].action).button, MouseButton::kRight);
  EXPECT_FALSE(std::get<ButtonEvent>(e[4].action).down);
  // A '#' inside a word is part of the file name; blanks inside the name are kept.
  EXPECT_EQ(std::get<ShotEvent>(e[5].action).file, "out/menu shot#1.png");
  // Both scan bytes are hexadecimal: 38 is 0x38, the character '8'.
  EXPECT_EQ(std::get<KeyEvent>(e[6].action).key, (BiosKey{0x48, '8'}));
  EXPECT_TRUE(std::holds_alternative<CloseEvent>(e[7].action));
  EXPECT_EQ(e[7].frame, 40u);
}

// Each letter marks its line's place in the file. Frame 0 gives e, frame 5 gives b then d, and
// frame 50 gives a then c; an unstable sort could swap letters within a frame.
TEST(ScriptTest, SortsByFrameKeepingFileOrderWithinAFrame) {
  const ScriptResult r = ParseScript("50 key a\n5 key b\n50 key c\n5 key d\n0 key e\n");
  ASSERT_TRUE(r.ok()) << r.error;
  std::string order;
  for (const ScriptEvent& e : r.script.events) {
    order += static_cast<char>(std::get<KeyEvent>(e.action).key.character);
  }
  EXPECT_EQ(order, "ebdac");
}

TEST(ScriptTest, RejectsBadLinesNamingTheLine) {
  struct Case {
    std::string line;
    std::string message;
  };
  // Messages are fragments, matched anywhere in the error. The NUL case passes its length, 15,
  // because a plain literal would end at the NUL. In the last case the quoted word is cut to 40
  // characters: "hop" and 37 of the 100 p's.
  const std::vector<Case> cases = {
      {"key Down", "frame number expected"},
      {"-1 key Down", "frame number expected"},
      {"12x key Down", "frame number expected"},
      {"10", "event expected"},
      {"10 hop", "unknown event \"hop\""},
      {"10 key", "key needs a name"},
      {"10 key Ctrl", "unknown key \"Ctrl\""},
      {"10 key F11", "unknown key"},
      {"10 key F0", "unknown key"},
      {"10 key Up Down", "after the key name"},
      {"10 key #", "key needs a name (after a blank # starts a comment: key Hash)"},
      {"10 mouse 5", "mouse needs X Y"},
      {"10 mouse 640 0", "outside 640x400"},
      {"10 mouse 0 400", "outside 640x400"},
      {"10 mouse -1 0", "outside 640x400"},
      {"10 press middle", "press needs left or right"},
      {"10 release", "release needs left or right"},
      {"10 shot", "shot needs a file name"},
      {"10 close now", "after close"},
      {"10 scan 148 00", "two hexadecimal bytes"},
      {"10 scan 1C", "two hexadecimal bytes"},
      {"end key Esc", "only a shot can happen at the end"},
      {"18446744073709551615 shot a.png", "frame number expected"},
      {"10 shot a.bmp", "must end in .png, got \"a.bmp\""},
      {"10 shot .png", "must end in .png"},
      {std::string("10 shot a\0b.png", 15), "cannot hold a NUL byte"},
      // Quoted text is cleaned of control bytes and cut short.
      {"10 key \x1b[2Jwipe", "unknown key \"?[2Jwipe\""},
      {"10 hop" + std::string(100, 'p'), "unknown event \"hop" + std::string(37, 'p') + "\"..."},
  };
  for (const Case& c : cases) {
    // The valid first line proves that an event already read is dropped on error, and the note
    // proves that comment lines are counted, which makes the bad line number 3.
    const ScriptResult r = ParseScript("1 key Esc\n# note\n" + c.line + "\n");
    EXPECT_FALSE(r.ok()) << c.line;
    EXPECT_TRUE(r.script.events.empty()) << c.line;
    EXPECT_NE(r.error.find("line 3: "), std::string::npos) << c.line << " -> " << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.line << " -> " << r.error;
  }
}

TEST(ScriptTest, FormattedEventsReadBackUnchanged) {
  // Listed in frame order with kEndOfRun last, so the parser's sort leaves them in place and the
  // loop can compare by index. The two events of frame 9 rely on file order being kept.
  const std::vector<ScriptEvent> events = {
      {7, KeyEvent{BiosKey{0x01, 0x1B}}},
      {8, MouseMoveEvent{632, 95}},
      {9, ButtonEvent{MouseButton::kRight, true}},
      {9, ButtonEvent{MouseButton::kLeft, false}},
      {10, ShotEvent{"krol0001.png"}},
      {11, CloseEvent{}},
      {kEndOfRun, ShotEvent{"last.png"}},
  };
  std::string text;
  for (const ScriptEvent& e : events) text += FormatScriptEvent(e) + "\n";
  const ScriptResult r = ParseScript(text);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.script.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(r.script.events[i].frame, events[i].frame);
    // Compares actions through their text, which would miss a mistake made equally on both sides;
    // the literal strings below pin the format itself.
    EXPECT_EQ(FormatScriptEvent(r.script.events[i]), FormatScriptEvent(events[i]));
  }
  // A key is written as its two bytes in hexadecimal, not by name, so any scan and character pair
  // can be expressed.
  EXPECT_EQ(FormatScriptEvent(events[0]), "7 scan 01 1B");
  EXPECT_EQ(FormatScriptEvent(events.back()), "end shot last.png");
}

}  // namespace
}  // namespace host
