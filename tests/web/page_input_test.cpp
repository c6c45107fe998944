// Page input on its way to the session: presses shorter than a frame, the keyboard's repeat on
// the virtual clock, the page's own repeat, and losing the focus.
#include "host/web/page_input.h"

#include <gtest/gtest.h>

#include "host/web/page_keys.h"

namespace host {
namespace {

constexpr platform::VirtualTime kFrame = 14'268'000;  // about 1/70 s

PageEvent Key(PageEvent::Kind kind, const char* code, unsigned mods = 0) {
  PageEvent e;
  e.kind = kind;
  e.code = code;
  e.modifiers = mods;
  return e;
}
PageEvent Button(PageEvent::Kind kind, MouseButton button) {
  PageEvent e;
  e.kind = kind;
  e.button = button;
  return e;
}
PageEvent Move(int x, int y) {
  PageEvent e;
  e.kind = PageEvent::Kind::kMove;
  e.x = x;
  e.y = y;
  return e;
}

// The actions as short text: "k1E61" keys, "m10,20" moves, "L+"/"L-"/"R+"/"R-" buttons.
std::string Text(const std::vector<ScriptAction>& actions) {
  std::string out;
  for (const ScriptAction& a : actions) {
    char item[32] = "?";
    if (const auto* k = std::get_if<KeyEvent>(&a)) {
      std::snprintf(item, sizeof item, "k%02X%02X", k->key.scan, k->key.character);
    } else if (const auto* m = std::get_if<MouseMoveEvent>(&a)) {
      std::snprintf(item, sizeof item, "m%d,%d", m->x, m->y);
    } else if (const auto* b = std::get_if<ButtonEvent>(&a)) {
      std::snprintf(item, sizeof item, "%c%c", b->button == MouseButton::kLeft ? 'L' : 'R',
                    b->down ? '+' : '-');
    }
    out += (out.empty() ? "" : " ") + std::string(item);
  }
  return out;
}

TEST(PageInputTest, AClickShorterThanAFrameIsSeenDownForAFrame) {
  PageInput input;
  input.Push(Move(10, 20));
  input.Push(Button(PageEvent::Kind::kButtonDown, MouseButton::kLeft));
  input.Push(Button(PageEvent::Kind::kButtonUp, MouseButton::kLeft));
  input.Push(Move(11, 21));
  input.Push(Button(PageEvent::Kind::kButtonDown, MouseButton::kRight));
  EXPECT_EQ(Text(input.TakeFrame(0)), "m10,20 L+");
  // The release and what came after it wait for the next frame, in their order.
  EXPECT_EQ(Text(input.TakeFrame(kFrame)), "L- m11,21 R+");
  EXPECT_EQ(Text(input.TakeFrame(2 * kFrame)), "");
  // A release of a button that went down in an earlier frame goes through at once.
  input.Push(Button(PageEvent::Kind::kButtonUp, MouseButton::kRight));
  input.Push(Button(PageEvent::Kind::kButtonUp, MouseButton::kRight));  // a second one: nothing
  EXPECT_EQ(Text(input.TakeFrame(3 * kFrame)), "R-");
  EXPECT_EQ(input.Pending(), 0u);
}

TEST(PageInputTest, AHeldKeyRepeatsOnTheVirtualClockNotThePages) {
  PageInput input;
  input.Push(Key(PageEvent::Kind::kKeyDown, "ArrowDown"));
  EXPECT_EQ(Text(input.TakeFrame(0)), "k5000");
  // The page's own repeat is dropped; ours starts after half a second at 10.9 a second.
  input.Push(Key(PageEvent::Kind::kKeyDown, "ArrowDown"));
  EXPECT_EQ(Text(input.TakeFrame(Typematic::kDelay - 1)), "");
  EXPECT_EQ(Text(input.TakeFrame(Typematic::kDelay + Typematic::kPeriod)), "k5000 k5000");
  input.Push(Key(PageEvent::Kind::kKeyUp, "ArrowDown"));
  EXPECT_EQ(Text(input.TakeFrame(Typematic::kDelay + 5 * Typematic::kPeriod)), "");
  // Pressed again, it types again.
  input.Push(Key(PageEvent::Kind::kKeyDown, "ArrowDown"));
  EXPECT_EQ(Text(input.TakeFrame(10 * Typematic::kDelay)), "k5000");
}

TEST(PageInputTest, AKeyThatTypesNothingStillStopsTheRepeat) {
  PageInput input;
  input.Push(Key(PageEvent::Kind::kKeyDown, "KeyA", kPageShift));
  input.Push(Key(PageEvent::Kind::kKeyDown, "ShiftRight"));
  EXPECT_EQ(Text(input.TakeFrame(0)), "k1E41");
  EXPECT_EQ(Text(input.TakeFrame(10 * Typematic::kDelay)), "");
}

TEST(PageInputTest, LosingTheFocusReleasesEverything) {
  PageInput input;
  input.Push(Key(PageEvent::Kind::kKeyDown, "Space"));
  input.Push(Button(PageEvent::Kind::kButtonDown, MouseButton::kLeft));
  EXPECT_EQ(Text(input.TakeFrame(0)), "k3920 L+");
  PageEvent blur;
  blur.kind = PageEvent::Kind::kBlur;
  input.Push(blur);
  EXPECT_EQ(Text(input.TakeFrame(kFrame)), "L-");
  EXPECT_EQ(Text(input.TakeFrame(10 * Typematic::kDelay)), "");
  // Back with the focus, the same key is a new press.
  input.Push(Key(PageEvent::Kind::kKeyDown, "Space"));
  EXPECT_EQ(Text(input.TakeFrame(11 * Typematic::kDelay)), "k3920");
}

}  // namespace
}  // namespace host
