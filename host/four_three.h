// The frame as a 4:3 display shows it: 640x400 pixels stretched to 640x480, each output row
// blended from the two nearest source rows (what a smoothly scaled window shows).
#pragma once

#include <cstdint>
#include <vector>

namespace host {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
constexpr int kFourThreeHeight = 480;

// `rgb` holds 640x400 RGB pixels; the result holds 640x480.
std::vector<std::uint8_t> StretchToFourThree(const std::uint8_t* rgb);

}  // namespace host
