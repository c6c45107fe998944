// The picture and logo generators: plane packing, the colours each may use, the logo's band
// lines, and the built files against a fresh run of the generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "assets/assets.h"
#include "tools/art/logo.h"
#include "tools/art/picture.h"
#include "tools/common/files.h"
#include "tools/font/psf_font.h"

namespace {

TEST(BitPlanes, PackLeftmostPixelIntoBitSeven) {
  art::Image image(16, 2);
  image.at(0, 0) = 1;   // plane 0
  image.at(9, 0) = 4;   // plane 2
  image.at(15, 1) = 3;  // planes 0 and 1
  EXPECT_EQ(art::PackPlane(image, 0), (std::vector<std::uint8_t>{0x80, 0x00, 0x00, 0x01}));
  EXPECT_EQ(art::PackPlane(image, 1), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(art::PackPlane(image, 2), (std::vector<std::uint8_t>{0x00, 0x40, 0x00, 0x00}));
}

TEST(Picture, UsesExactlyColoursZeroTwoFourSixAndIsTheEmbeddedOne) {
  const art::Image picture = art::DrawPicture();
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 224);
  std::array<int, 16> count{};
  for (std::uint8_t c : picture.pixels) ++count[c];
  for (int c = 0; c < 16; ++c) {
    if (c % 2 == 0 && c <= 6) {
      // The threshold is 2867 pixels, two percent of the picture.
      EXPECT_GT(count[c], 640 * 224 / 50) << "colour " << c << " hardly used";
    } else {
      EXPECT_EQ(count[c], 0) << "colour " << c;
    }
  }
  // Colours 0, 2, 4 and 6 have bits 0 and 3 clear, so planes 1 and 2 carry the whole picture and
  // are the two worth comparing.
  const auto plane1 = art::PackPlane(picture, 1);
  const auto plane2 = art::PackPlane(picture, 2);
  EXPECT_TRUE(std::equal(plane1.begin(), plane1.end(), assets::kPicturePlane1.begin()));
  EXPECT_TRUE(std::equal(plane2.begin(), plane2.end(), assets::kPicturePlane2.begin()));
}

TEST(Logo, StaysInColoursZeroToSevenAndCarriesTheBandsOn) {
  // An empty glyph table stands in for the console font, so this test needs no font file.
  const art::Image logo = art::DrawLogo({});
  ASSERT_EQ(logo.width, 640);
  ASSERT_EQ(logo.height, 90);
  EXPECT_TRUE(std::all_of(logo.pixels.begin(), logo.pixels.end(), [](auto c) { return c < 8; }));
  // Screen lines 85..89 show the logo, not the bands under it: it draws them itself.
  const int bands[5] = {2, 2, 4, 4, 6};
  for (int line = 85; line < 90; ++line) {
    // ASSERT stops at the first wrong pixel; EXPECT could print up to 3200 failures for the five
    // lines.
    for (int x = 0; x < 640; ++x) ASSERT_EQ(logo.at(x, line), bands[line - 85]) << x << "," << line;
  }
  std::array<int, 8> count{};
  for (std::uint8_t c : logo.pixels) ++count[c];
  for (int c = 0; c < 8; ++c) EXPECT_GT(count[c], 0) << "colour " << c;
}

TEST(Logo, FileHoldsPlanesZeroOneTwoInOrder) {
  art::Image logo(640, 90);
  // Each pixel sets one bit in a different plane and a different byte column (0, 1, 2), so planes
  // written in the wrong order miss the offsets checked below.
  logo.at(0, 0) = 1;
  logo.at(8, 0) = 2;
  logo.at(16, 0) = 4;
  const auto file = art::LogoFile(logo);
  ASSERT_EQ(file.size(), 21600u);
  EXPECT_EQ(file[0], 0x80);
  EXPECT_EQ(file[7200 + 1], 0x80);
  EXPECT_EQ(file[14400 + 2], 0x80);
  // With three bytes set, one per plane, every other byte must be zero; this catches stray bits
  // anywhere in the file.
  EXPECT_EQ(std::count(file.begin(), file.end(), 0), 21600 - 3);
}

TEST(Logo, BuiltFileInTheRunDirectoryIsTheGeneratorsOutput) {
  const auto file = tools::ReadTextFile(std::string(KROL_RUN_DIR) + "/Krol3.Rix");
  ASSERT_TRUE(file) << "the default build writes run/Krol3.Rix";
  const auto psf = tools::ReadGzipFile(KROL_CONSOLE_FONT);
  ASSERT_TRUE(psf);
  std::string error;
  const auto font = font::ParsePsf(*psf, error);
  ASSERT_TRUE(font) << error;
  const auto glyphs = font::BuildGlyphTable(*font, error);
  ASSERT_TRUE(glyphs) << error;
  const auto expected = art::LogoFile(art::DrawLogo(*glyphs));
  // Sizes must match first, because the comparison below walks the expected length and would read
  // past the end of a shorter file.
  ASSERT_EQ(file->size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                         reinterpret_cast<const std::uint8_t*>(file->data())));
}

}  // namespace
