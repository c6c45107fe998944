// The background picture behind the page area: a fjord at midnight under the northern lights,
// 640x224 in colours 0, 2, 4 and 6 (bit planes 1 and 2), the same on every run.
#pragma once

#include "tools/art/raster.h"

namespace art {

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 224;

Image DrawPicture();

}  // namespace art
