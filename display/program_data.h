// The constant data the executable carries (magazine text, font, picture), placed in the
// program image's data area in emulated memory so that DOS and the screen copies read it from
// there, as they would from the real program's data segment.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace display {

inline constexpr std::uint16_t kContentBytes = 19918;
inline constexpr std::uint16_t kFontBytes = 4080;
inline constexpr std::uint16_t kPicturePlaneBytes = 17920;

// Copies the embedded data into the program image. Runs once at program start.
void PlaceProgramData();

pc::FarPtr EmbeddedContent();
pc::FarPtr EmbeddedFont();
pc::FarPtr EmbeddedPicturePlane1();
pc::FarPtr EmbeddedPicturePlane2();
// A one-byte variable of the data segment that file reads can land in.
pc::FarPtr ByteBuffer();

}  // namespace display
