/*
 * Computes the 16 screen colours for a scheme and renders colour numbers through such a palette
 * into a PNG. The start-up colours are laid down first and a scheme then replaces only colours 0
 * to 10, so 11 to 15 are the same in all schemes.
 */
#include "tools/common/screen_palettes.h"

#include <vector>

#include "host/png/png_file.h"

namespace tools {

namespace {
// Brace initialisation rejects an int that might not fit a byte, so computed components need this
// cast. It does not clamp; the formulas must stay within 0..63.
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
    // Any other scheme number leaves the start-up colours. The steepest ramp, 11 * i + 8 in scheme
    // 2, reaches exactly 63 at i = 5.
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
  const int out_width = width * scale;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(out_width) * height * scale * 3);
  std::uint8_t* p = rgb.data();
  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < out_width; ++x) {
      // Integer division repeats each source pixel `scale` times; the mask keeps the index inside
      // the 16 colours.
      const Dac c = palette[colours[static_cast<std::size_t>(y / scale) * width + x / scale] & 15];
      *p++ = static_cast<std::uint8_t>(c.r * 255 / 63);
      *p++ = static_cast<std::uint8_t>(c.g * 255 / 63);
      *p++ = static_cast<std::uint8_t>(c.b * 255 / 63);
    }
  }
  // An empty return value from the writer counts as success.
  return host::WritePngRgb(path, rgb.data(), out_width, height * scale).empty();
}

}  // namespace tools
