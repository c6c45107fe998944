#include "host/four_three.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

TEST(AspectTest, FourThreeKeepsFlatAreasAndBlendsAcrossEdges) {
  // Rows 0..199 black, 200..399 white, plus one red column.
  std::vector<std::uint8_t> rgb(kFrameWidth * kFrameHeight * 3, 0);
  for (int y = 200; y < kFrameHeight; ++y) {
    for (int i = 0; i < kFrameWidth * 3; ++i) rgb[(y * kFrameWidth) * 3 + i] = 255;
  }
  for (int y = 0; y < kFrameHeight; ++y) rgb[(y * kFrameWidth + 5) * 3] = 200;
  const std::vector<std::uint8_t> out = StretchToFourThree(rgb.data());
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kFrameWidth) * kFourThreeHeight * 3);
  auto at = [&](int x, int y, int c) { return out[(y * kFrameWidth + x) * 3 + c]; };
  EXPECT_EQ(at(0, 0, 0), 0);
  EXPECT_EQ(at(100, 230, 1), 0);
  EXPECT_EQ(at(100, 250, 1), 255);
  EXPECT_EQ(at(100, 479, 2), 255);
  // The edge at source row 200 lands at output row 240, blended over one row.
  const int edge = at(100, 239, 1) + at(100, 240, 1);
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 2 * 255);
  EXPECT_EQ(at(5, 10, 0), 200);
  EXPECT_EQ(at(5, 470, 0), 200);
  EXPECT_EQ(at(5, 470, 1), 255);
  EXPECT_EQ(at(6, 10, 0), 0);
}

}  // namespace
}  // namespace host
