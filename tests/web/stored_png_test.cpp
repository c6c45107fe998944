// PNGs written without a compression library read back through libpng pixel for pixel.
#include "host/web/stored_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

// On failure this returns an empty vector and leaves w and h alone, so a caller comparing with
// real pixels fails.
std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& png, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return rgb;
}

TEST(StoredPngTest, ReadsBackExactlyAtEverySize) {
  // 640x400 spans many stored blocks; 1x1 and a block-sized image test the edges.
  struct Size {
    int w, h;
  };
  // A 21845-pixel row is 65535 bytes; its filter byte makes 65536, one more than a stored deflate
  // block can hold.
  for (const Size s : {Size{640, 400}, Size{1, 1}, Size{21845, 1}, Size{7, 3}}) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(s.w) * s.h * 3);
    // The i / 7 term keeps the pattern from repeating every 256 bytes, so misplaced data shows up.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    int w = 0, h = 0;
    // Decode fills w and h here, so the size checks have to follow.
    EXPECT_EQ(Decode(EncodeStoredPng(rgb.data(), s.w, s.h), w, h), rgb) << s.w << "x" << s.h;
    EXPECT_EQ(w, s.w);
    EXPECT_EQ(h, s.h);
  }
}

TEST(StoredPngTest, WritesTheFileOrSaysWhy) {
  krol_test::TempDir temp{"krol-stored-png"};
  const std::uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(WriteStoredPng(temp.path() / "two.png", rgb, 2, 1), "");
  std::ifstream in(temp.path() / "two.png", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, EncodeStoredPng(rgb, 2, 1));
  // The directory "no" does not exist, so the write must fail and the message must name the file.
  const std::string error = WriteStoredPng(temp.path() / "no" / "such.png", rgb, 2, 1);
  EXPECT_NE(error.find("such.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
