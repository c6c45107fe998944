// The DAC: the colours behind the 16 screen colours, the start-up palette, the four colour
// schemes with the status line that names them, and the closing dimming and fade.
#pragma once

#include <array>
#include <cstdint>

namespace display {

// Screen colour 0..15 -> DAC entry (the palette registers as the BIOS sets them for mode 0Eh).
inline constexpr std::array<std::uint8_t, 16> PaletteMap = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

// 0 at start (start-up palette, no name shown), 1..4 after a colour key.
extern std::uint8_t ColourScheme;

struct DacColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  constexpr bool operator==(const DacColour&) const = default;
};

void SetDacColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
DacColour GetDacColour(std::uint8_t index);
// Through PaletteMap.
void SetColour(int colour, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The start-up palette, with the upper colour bands drawn before the final background.
void SetStartupPalette();
// The status line texts, the scheme's name and colours (nothing of either for scheme 0).
void DrawStatusLine();
// Text colours dimmed to 15 per component, with one ClearPage of the screen on the way.
void ClosingDimming();
// The background faded from (5, 3, 10) to black over 22 retraces.
void ClosingFade();

void ResetPalette();

}  // namespace display
