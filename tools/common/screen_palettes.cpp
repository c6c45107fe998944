#include "tools/common/screen_palettes.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace tools {

namespace {
std::uint8_t U(int v) {
  return static_cast<std::uint8_t>(v);
}
}  // namespace

Palette ScreenPalette(int scheme) {
  Palette p{};
  p[15] = {63, 63, 0};
  p[14] = {63, 0, 0};
  p[13] = {63, 63, 63};
  p[12] = {40, 5, 5};
  p[11] = {20, 10, 50};
  for (int i = 1; i <= 5; ++i) {
    p[2 * i] = {U(7 * i + 5), U(2 * i), U(2 * i)};
    p[2 * i - 1] = {U(2 * i + 5), U(8 * i + 20), U(2 * i + 5)};
  }
  p[0] = {5, 1, 2};
  for (int i = 1; i <= 5; ++i) {
    Dac& even = p[2 * i];
    Dac& odd = p[2 * i - 1];
    switch (scheme) {
      case 1:
        even = {U(2 * i), U(2 * i), U(7 * i + 10)};
        odd = {U(7 * i + 20), U(7 * i + 20), U(2 * i + 5)};
        p[0] = {1, 3, 10};
        break;
      case 2:
        even = {U(5 * i + 4), U(3 * i), U(2 * i)};
        odd = {U(11 * i + 8), U(6 * i + 10), U(5 * i + 10)};
        p[0] = {10, 3, 1};
        break;
      case 3:
        even = {U(i), U(4 * i), U(i)};
        odd = {U(3 * i + 20), U(7 * i + 27), U(3 * i + 20)};
        p[0] = {0, 4, 0};
        break;
      case 4:
        even = {U(6 * i + 5), U(i), U(i)};
        odd = {U(7 * i + 20), U(7 * i + 20), U(2 * i + 5)};
        p[0] = {10, 3, 1};
        break;
      default:
        break;
    }
  }
  return p;
}

bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> colours,
              const Palette& palette, int scale) {
  std::vector<png_byte> line(static_cast<std::size_t>(width) * scale * 3);  // before the setjmp
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width * scale),
               static_cast<png_uint_32>(height * scale), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * scale; ++x) {
      const Dac c = palette[colours[static_cast<std::size_t>(y) * width + x / scale] & 15];
      line[x * 3 + 0] = static_cast<png_byte>(c.r * 255 / 63);
      line[x * 3 + 1] = static_cast<png_byte>(c.g * 255 / 63);
      line[x * 3 + 2] = static_cast<png_byte>(c.b * 255 / 63);
    }
    for (int i = 0; i < scale; ++i) png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace tools
