/*
 * Checks WritePngRgb by writing generated RGB pixels and inspecting what lands on disk. Success is
 * an empty string, and failure is a message the tests search for the path or the reason. Files go
 * into a temporary directory made for each test, and libpng decodes one of them independently of
 * the writer.
 */
#include "host/png/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class PngFileTest : public ::testing::Test {
 protected:
  krol_test::TempDir temp_{"krol-png"};
  // Members are initialised in declaration order, so this must stay below temp_, whose path it
  // uses.
  const fs::path& dir_ = temp_.path();
};

// Values wrap at 256 and drift by one every seven bytes: index 7 gives 7 * 37 + 1 = 260, stored as
// 4. Shifted or swapped bytes therefore show up in a comparison.
std::vector<std::uint8_t> Pattern(int w, int h) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  return rgb;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PngFileTest, PixelsReadBackExactly) {
  const int w = 640, h = 400;
  const auto rgb = Pattern(w, h);
  const fs::path file = dir_ / "a.png";
  ASSERT_EQ(WritePngRgb(file, rgb.data(), w, h), "");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
  EXPECT_EQ(image.width, static_cast<png_uint_32>(w));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(h));
  // Must be set between the two read calls: PNG_IMAGE_SIZE depends on it, here 640 * 400 * 3 =
  // 768000 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rgb);
}

TEST_F(PngFileTest, SamePixelsGiveTheSameBytes) {
  const auto rgb = Pattern(64, 40);
  ASSERT_EQ(WritePngRgb(dir_ / "a.png", rgb.data(), 64, 40), "");
  ASSERT_EQ(WritePngRgb(dir_ / "b.png", rgb.data(), 64, 40), "");
  const auto a = ReadBytes(dir_ / "a.png");
  // ReadBytes returns nothing for a file it cannot open, so two missing files would otherwise
  // compare equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, ReadBytes(dir_ / "b.png"));
}

TEST_F(PngFileTest, UnwritablePathIsReportedWithItsName) {
  const auto rgb = Pattern(4, 4);
  const fs::path file = dir_ / "no such dir" / "a.png";
  const std::string error = WritePngRgb(file, rgb.data(), 4, 4);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

// A write that fails half-way (here: the file-size limit, as a full disk would) leaves no
// truncated file behind: the old screenshot of that name keeps its bytes and no temporary file
// stays beside it.
TEST_F(PngFileTest, FailedWriteLeavesNoPartialFile) {
  const auto rgb = Pattern(640, 400);
  const fs::path file = dir_ / "a.png";
  ASSERT_EQ(WritePngRgb(file, rgb.data(), 640, 400), "");
  // The file has to exceed the limit set below, or the second write would succeed.
  ASSERT_GT(fs::file_size(file), 4096u);
  const auto before = fs::file_size(file);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ kills the process; ignored, it lets the write fail with an error instead.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so the process may raise it again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = WritePngRgb(file, rgb.data(), 640, 400);
  // The limit covers the whole process, so it is restored before any check can report.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

// A path that is not a regular file is written in place and never removed; a directory is
// refused with a reason.
TEST_F(PngFileTest, ADeviceIsWrittenInPlaceAndADirectoryRefused) {
  const auto rgb = Pattern(640, 400);
  EXPECT_EQ(WritePngRgb("/dev/null", rgb.data(), 640, 400), "");
  EXPECT_TRUE(fs::exists("/dev/null"));
  const std::string error = WritePngRgb(dir_, rgb.data(), 640, 400);
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
