/*
 * Paints the background directly into screen memory, picking planes with SetMapMask before each
 * fill or copy; the last mask stays set on return.
 */
#include "display/decoration.h"

#include "display/program_data.h"
#include "display/vga_access.h"

namespace display {

namespace {
constexpr std::uint16_t kBandBytes = 160;       // two lines
constexpr std::uint16_t kPictureOffset = 7600;  // line 95
}  // namespace

void DrawUpperBands() {
  for (int i = 1; i <= 5; ++i) {
    // The mask doubles as the colour: 0xFF sets the pixels in the chosen planes only, so the band
    // shows colour 2 * i where the other planes hold zero.
    SetMapMask(static_cast<std::uint8_t>(2 * i));
    FillBytes(pc::Offset(kScreen, static_cast<std::uint16_t>(160 * i + 6640)), 0xFF, kBandBytes);
  }
}

void DrawLowerBands() {
  for (int i = 1; i <= 5; ++i) {
    SetMapMask(static_cast<std::uint8_t>((6 - i) * 2));
    FillBytes(pc::Offset(kScreen, static_cast<std::uint16_t>(160 * i + 25360)), 0xFF, kBandBytes);
  }
}

void DrawPicture() {
  const FarPtr at = pc::Offset(kScreen, kPictureOffset);
  SetMapMask(2);
  CopyBytes(at, EmbeddedPicturePlane1(), kPicturePlaneBytes);
  SetMapMask(4);
  CopyBytes(at, EmbeddedPicturePlane2(), kPicturePlaneBytes);
}

}  // namespace display
