/*
 * Programs the VGA colour registers, for single colours, whole schemes and the closing effects.
 * Screen colours pass through PaletteMap, while the background is written straight to DAC entry 0.
 * ColourScheme is the shared state: DrawStatusLine takes both the name and the colours from it, so
 * it has to be set before that call.
 */
#include "display/palette.h"

#include <string_view>

#include "display/decoration.h"
#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/vga_access.h"

namespace display {

std::uint8_t ColourScheme = 0;

namespace {
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacData = 0x3C9;

using std::string_view_literals::operator""sv;

// The functions take i from 1 to 5, and each component must stay within the DAC's 0 to 63; the
// highest, 11 * 5 + 8, is exactly 63.
struct Scheme {
  std::string_view name;  // 15 characters, so that each covers the one before
  DacColour (*even)(int i);
  DacColour (*odd)(int i);
  DacColour background;
};

constexpr DacColour Rgb(int r, int g, int b) {
  return DacColour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                   static_cast<std::uint8_t>(b)};
}

// 9Bh is the o with a stroke of code page 865.
const Scheme kSchemes[4] = {
    {"Svenske!       "sv, [](int i) { return Rgb(2 * i, 2 * i, 7 * i + 10); },
     [](int i) { return Rgb(7 * i + 20, 7 * i + 20, 2 * i + 5); }, Rgb(1, 3, 10)},
    {"R\x9Bykelunger    "sv, [](int i) { return Rgb(5 * i + 4, 3 * i, 2 * i); },
     [](int i) { return Rgb(11 * i + 8, 6 * i + 10, 5 * i + 10); }, Rgb(10, 3, 1)},
    {"Gressgr\x9Bnn     "sv, [](int i) { return Rgb(i, 4 * i, i); },
     [](int i) { return Rgb(3 * i + 20, 7 * i + 27, 3 * i + 20); }, Rgb(0, 4, 0)},
    {"Kommunist      "sv, [](int i) { return Rgb(6 * i + 5, i, i); },
     [](int i) { return Rgb(7 * i + 20, 7 * i + 20, 2 * i + 5); }, Rgb(10, 3, 1)},
};

void SetColourTo(int colour, DacColour c) {
  SetColour(colour, c.red, c.green, c.blue);
}

void ApplyScheme(const Scheme& s) {
  for (int i = 1; i <= 5; ++i) SetColourTo(2 * i, s.even(i));
  for (int i = 1; i <= 5; ++i) SetColourTo(2 * i - 1, s.odd(i));
  SetDacColour(0, s.background.red, s.background.green, s.background.blue);
}

// The floor of 15 makes further steps harmless: a component at 63 gets there after 48 steps, and
// one that starts at 15 or below keeps its value.
std::uint8_t Dimmed(std::uint8_t v) {
  return v > 15 ? static_cast<std::uint8_t>(v - 1) : v;
}
}  // namespace

// The DAC takes red, green and blue in turn after the index, so an interrupt handler using these
// ports must not come between. Interrupts are on at return, whatever they were before.
void SetDacColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  pc::Cli();
  pc::Out8(kDacWriteIndex, index);
  pc::Out8(kDacData, red);
  pc::Out8(kDacData, green);
  pc::Out8(kDacData, blue);
  pc::Sti();
}

DacColour GetDacColour(std::uint8_t index) {
  pc::Cli();
  pc::Out8(kDacReadIndex, index);
  DacColour c;
  c.red = pc::In8(kDacData);
  c.green = pc::In8(kDacData);
  c.blue = pc::In8(kDacData);
  pc::Sti();
  return c;
}

void SetColour(int colour, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  SetDacColour(PaletteMap[colour], red, green, blue);
}

void SetStartupPalette() {
  SetColour(15, 63, 63, 0);
  SetColour(14, 63, 0, 0);
  SetColour(13, 63, 63, 63);
  SetColour(12, 40, 5, 5);
  SetColour(11, 20, 10, 50);
  SetColour(0, 4, 3, 10);
  for (int i = 1; i <= 5; ++i) SetColourTo(2 * i, Rgb(7 * i + 5, 2 * i, 2 * i));
  for (int i = 1; i <= 5; ++i) SetColourTo(2 * i - 1, Rgb(2 * i + 5, 8 * i + 20, 2 * i + 5));
  // Replaces the (4, 3, 10) set above, since PaletteMap sends colour 0 to entry 0 as well.
  SetDacColour(0, 1, 3, 10);
  DrawUpperBands();
  SetDacColour(0, 5, 1, 2);
}

void DrawStatusLine() {
  DrawText(2, 362, 12, "Unterface : "sv, kStride, kScreen);
  if (ColourScheme >= 1 && ColourScheme <= 4) {
    const Scheme& s = kSchemes[ColourScheme - 1];
    // The label fills columns 2 to 13, so the name starts at 14. Mask 10 leaves out plane 0, where
    // the rain dots live.
    DrawText(14, 362, 10, s.name, kStride, kScreen);
    ApplyScheme(s);
  }
  DrawText(40, 345, 5, "    Lei av musikken -> press F1-F4"sv, kStride, kScreen);
  DrawText(40, 362, 5, "     Lei av fargene -> press 1-4"sv, kStride, kScreen);
  DrawText(40, 377, 5, "eLiTe/no elite -> trykk 'E'"sv, kStride, kScreen);
  SetMapMask(1);
}

void ClosingDimming() {
  static constexpr int kDimmedColours[] = {1, 3, 5, 7, 9, 11, 13};
  for (int step = 0; step <= 63; ++step) {
    for (int colour : kDimmedColours) {
      // Each step works from what the DAC holds now, so the dimming starts from whichever scheme
      // is active.
      const DacColour c = GetDacColour(PaletteMap[colour]);
      SetColour(colour, Dimmed(c.red), Dimmed(c.green), Dimmed(c.blue));
    }
    // By step 56 every dimmed component is down to 15 or less. ClearPage also raises interrupt 99h
    // through WaitFrame, so that vector must still have a handler.
    if (step == 56) ClearPage(kScreen);
  }
}

void ClosingFade() {
  for (int i = 10; i >= 0; --i) {
    SetDacColour(0, static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i / 3),
                 static_cast<std::uint8_t>(i));
    // Two retraces per step, without the interrupt 99h that WaitFrame would raise.
    WaitRetrace();
    WaitRetrace();
  }
}

void ResetPalette() {
  ColourScheme = 0;
}

}  // namespace display
