/*
 * Hands the embedded assets to the program image once and keeps the resulting far pointers in
 * g_placed, which the accessors return. PlaceProgramData has to run first, for example before
 * LoadFont reads the font; until then the accessors give default pointers.
 */
#include "display/program_data.h"

#include "assets/assets.h"
#include "platform/runtime.h"

namespace display {

namespace {
struct Placed {
  pc::FarPtr content, font, plane1, plane2, byte;
};
Placed g_placed;

// PlaceProgramData passes these constants as lengths, so an asset of another size must stop the
// build.
static_assert(assets::kMagazineText.size() == kContentBytes);
static_assert(assets::kFont.size() == kFontBytes);
static_assert(assets::kPicturePlane1.size() == kPicturePlaneBytes);
static_assert(assets::kPicturePlane2.size() == kPicturePlaneBytes);
}  // namespace

void PlaceProgramData() {
  const std::uint8_t zero = 0;
  g_placed.content = runtime::ImageData(assets::kMagazineText.data(), kContentBytes);
  g_placed.font = runtime::ImageData(assets::kFont.data(), kFontBytes);
  g_placed.plane1 = runtime::ImageData(assets::kPicturePlane1.data(), kPicturePlaneBytes);
  g_placed.plane2 = runtime::ImageData(assets::kPicturePlane2.data(), kPicturePlaneBytes);
  g_placed.byte = runtime::ImageData(&zero, 1);
}

pc::FarPtr EmbeddedContent() {
  return g_placed.content;
}
pc::FarPtr EmbeddedFont() {
  return g_placed.font;
}
pc::FarPtr EmbeddedPicturePlane1() {
  return g_placed.plane1;
}
pc::FarPtr EmbeddedPicturePlane2() {
  return g_placed.plane2;
}
pc::FarPtr ByteBuffer() {
  return g_placed.byte;
}

}  // namespace display
