#include "tools/art/logo.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace art {

namespace {

// Letter shapes in logo pixels, before the italic shear.
using Shape = std::function<bool(float, float)>;

bool InRect(float x, float y, float x0, float y0, float x1, float y1) {
  return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// A rectangle with elliptic corners of radii rx (columns) and ry (lines).
bool InRoundRect(float x, float y, float x0, float y0, float x1, float y1, float rx, float ry) {
  if (!InRect(x, y, x0, y0, x1, y1)) return false;
  const float cx = std::clamp(x, x0 + rx, x1 - rx);
  const float cy = std::clamp(y, y0 + ry, y1 - ry);
  const float dx = (x - cx) / rx;
  const float dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

// A slanted stroke: the band between two points, `width` columns wide on every line.
bool InStroke(float x, float y, float xa, float ya, float xb, float yb, float width) {
  if (y < std::min(ya, yb) || y >= std::max(ya, yb)) return false;
  const float t = (y - ya) / (yb - ya);
  const float left = xa + (xb - xa) * t;
  return x >= left && x < left + width;
}

constexpr float kTop = 9.0f;
constexpr float kHeight = 58.0f;
constexpr float kStem = 22.0f;      // columns of a vertical stroke
constexpr float kBar = 15.0f;       // lines of a horizontal stroke (pixels are 1.2 times as tall)
constexpr float kDiagonal = 27.0f;  // columns of a slanted stroke
constexpr float kShear = 0.24f;     // italic slant, columns per line
constexpr int kDepth = 7;           // extrusion towards the lower right

struct Letter {
  float left;
  Shape inside;  // in coordinates relative to the letter's top-left corner
};

std::vector<Letter> Letters() {
  const float h = kHeight;
  std::vector<Letter> letters;
  float x = 34.0f;
  auto add = [&](float width, Shape shape) {
    letters.push_back(Letter{x, std::move(shape)});
    x += width + 14.0f;
  };
  add(104.0f, [h](float px, float py) {  // K
    return InRect(px, py, 0, 0, kStem, h) ||
           InStroke(px, py, 104.0f - kDiagonal, 0, kStem - 4.0f, h * 0.62f, kDiagonal + 2.0f) ||
           InStroke(px, py, kStem + 6.0f, h * 0.38f, 104.0f - kDiagonal, h, kDiagonal);
  });
  add(100.0f, [h](float px, float py) {  // R
    const float waist = h * 0.58f;
    const bool bowl = InRoundRect(px, py, 0, 0, 100.0f, waist, 22.0f, 17.0f) &&
                      !InRoundRect(px, py, kStem, kBar, 100.0f - kStem, waist - kBar, 7.0f, 5.0f);
    return InRect(px, py, 0, 0, kStem, h) || bowl ||
           InStroke(px, py, 44.0f, waist - 2.0f, 100.0f - kDiagonal, h, kDiagonal);
  });
  add(104.0f, [h](float px, float py) {  // O
    return InRoundRect(px, py, 0, 0, 104.0f, h, 30.0f, 24.0f) &&
           !InRoundRect(px, py, kStem, kBar, 104.0f - kStem, h - kBar, 10.0f, 8.0f);
  });
  add(88.0f, [h](float px, float py) {  // L
    return InRect(px, py, 0, 0, kStem, h) || InRect(px, py, 0, h - kBar, 88.0f, h);
  });
  return letters;
}

// Whether logo pixel (x, y) lies on a letter's face.
class Lettering {
 public:
  Lettering() : letters_(Letters()) {}
  bool Face(int x, int y) const {
    const float py = static_cast<float>(y) + 0.5f - kTop;
    if (py < 0 || py >= kHeight) return false;
    const float px = static_cast<float>(x) + 0.5f - (kHeight - py) * kShear;
    for (const Letter& letter : letters_) {
      if (letter.inside(px - letter.left, py)) return true;
    }
    return false;
  }

 private:
  std::vector<Letter> letters_;
};

// The floor: lines that crowd towards the horizon and rays from a vanishing point.
void DrawFloor(Image& image) {
  constexpr int kHorizon = 58;
  constexpr int kFloorEnd = 84;
  constexpr float kVanishX = 320.0f;
  for (int k = 0;; ++k) {
    const int y =
        kFloorEnd - static_cast<int>(std::lround(std::pow(static_cast<float>(k), 1.55f) * 1.3f));
    if (y <= kHorizon) break;
    for (int x = 0; x < kLogoWidth; ++x) image.at(x, y) = 2;
  }
  for (int ray = -12; ray <= 12; ++ray) {
    const float bottom_x = kVanishX + static_cast<float>(ray) * 64.0f;
    for (int y = kHorizon + 1; y <= kFloorEnd; ++y) {
      const float t = static_cast<float>(y - kHorizon) / static_cast<float>(kFloorEnd - kHorizon);
      const int x = static_cast<int>(std::lround(kVanishX + (bottom_x - kVanishX) * t));
      if (x >= 0 && x < kLogoWidth) image.at(x, y) = 2;
    }
  }
  // Above the horizon: a dim dithered glow that fades upwards.
  for (int y = 30; y <= kHorizon; ++y) {
    const float glow = static_cast<float>(y - 30) / static_cast<float>(kHorizon - 30) * 0.55f;
    for (int x = 0; x < kLogoWidth; ++x) {
      if (DitherLevel(glow, 2, x, y) == 1) image.at(x, y) = 2;
    }
  }
}

void DrawStars(Image& image) {
  Random random(0x4B524F33);
  for (int i = 0; i < 70; ++i) {
    const int x = random.Below(kLogoWidth);
    const int y = random.Below(30);
    image.at(x, y) = random.Below(4) == 0 ? 6 : 4;
  }
}

// Chrome: bright at the top falling to dark at the waist, then a sharp step to the dark floor
// reflection rising again towards the bottom. Odd colours 1, 3, 5, 7.
std::uint8_t ChromeColour(int x, int y) {
  const float t = (static_cast<float>(y) + 0.5f - kTop) / kHeight;
  float v = 0;
  if (t < 0.52f) {
    v = 1.0f - t / 0.52f * 0.8f;
  } else {
    v = 0.1f + (t - 0.52f) / 0.48f * 0.75f;
  }
  return static_cast<std::uint8_t>(2 * DitherLevel(v, 4, x, y) + 1);
}

// Adds the glyphs of `text`, each font pixel blown up to sx x sy logo pixels and sheared like
// the letters, to the face mask.
void AddBigText(std::vector<std::uint8_t>& face, std::span<const std::uint8_t> glyphs, int left,
                int top, std::string_view text, int sx, int sy) {
  for (int y = top; y < top + 15 * sy && y < kLogoHeight; ++y) {
    const int row = (y - top) / sy;
    const int shear = static_cast<int>(std::lround((top + 15 * sy - y) * kShear));
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::uint8_t bits = glyphs[static_cast<std::uint8_t>(text[i]) * 16u + row];
      for (int bit = 0; bit < 8; ++bit) {
        if (!((bits << bit) & 0x80)) continue;
        for (int dx = 0; dx < sx; ++dx) {
          const int x = left + shear + (static_cast<int>(i) * 8 + bit) * sx + dx;
          if (x >= 0 && x < kLogoWidth) face[static_cast<std::size_t>(y) * kLogoWidth + x] = 1;
        }
      }
    }
  }
}

void DrawLettering(Image& image, std::span<const std::uint8_t> glyphs) {
  const Lettering lettering;
  std::vector<std::uint8_t> face(image.pixels.size(), 0);
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) face[y * kLogoWidth + x] = lettering.Face(x, y) ? 1 : 0;
  }
  if (!glyphs.empty()) AddBigText(face, glyphs, 494, static_cast<int>(kTop), "#3", 4, 4);
  auto is_face = [&](int x, int y) {
    return image.inside(x, y) && face[static_cast<std::size_t>(y) * kLogoWidth + x] != 0;
  };
  // Extrusion: the face shifted down and right, lit (colour 6) where it faces upwards.
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      if (is_face(x, y)) continue;
      int depth = 0;
      for (int d = 1; d <= kDepth && depth == 0; ++d) depth = is_face(x - d, y - d) ? d : 0;
      if (depth == 0) continue;
      const bool top = !is_face(x, y - 1) && !is_face(x - depth, y - depth - 1);
      image.at(x, y) = top ? 6 : (depth > kDepth - 2 ? 2 : 4);
    }
  }
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      if (!is_face(x, y)) continue;
      const bool edge_top = !is_face(x, y - 1) || !is_face(x - 1, y);
      image.at(x, y) = edge_top ? 7 : ChromeColour(x, y);
    }
  }
}

void DrawText(Image& image, std::span<const std::uint8_t> glyphs, int x, int y,
              std::string_view text, std::uint8_t colour, std::uint8_t shadow) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    for (int row = 0; row < 16; ++row) {
      const std::uint8_t bits = glyphs[code * 16u + row];
      for (int bit = 0; bit < 8; ++bit) {
        if (!((bits << bit) & 0x80)) continue;
        const int px = x + static_cast<int>(i) * 8 + bit;
        if (image.inside(px + 1, y + row + 1)) image.at(px + 1, y + row + 1) = shadow;
      }
    }
    for (int row = 0; row < 16; ++row) {
      const std::uint8_t bits = glyphs[code * 16u + row];
      for (int bit = 0; bit < 8; ++bit) {
        const int px = x + static_cast<int>(i) * 8 + bit;
        if (((bits << bit) & 0x80) && image.inside(px, y + row)) image.at(px, y + row) = colour;
      }
    }
  }
}

}  // namespace

Image DrawLogo(std::span<const std::uint8_t> glyphs) {
  Image image(kLogoWidth, kLogoHeight);
  DrawStars(image);
  DrawFloor(image);
  const bool lettering = glyphs.size() >= 255 * 16;
  DrawLettering(image, lettering ? glyphs : std::span<const std::uint8_t>());
  if (lettering) DrawText(image, glyphs, 512, 70, "d i s k m a g", 7, 0);
  // Lines 85..89 lie on the upper colour bands: carry them on (colours 2, 2, 4, 4, 6).
  constexpr std::uint8_t kBands[5] = {2, 2, 4, 4, 6};
  for (int i = 0; i < 5; ++i) {
    for (int x = 0; x < kLogoWidth; ++x) image.at(x, 85 + i) = kBands[i];
  }
  return image;
}

std::vector<std::uint8_t> LogoFile(const Image& logo) {
  std::vector<std::uint8_t> file;
  for (int plane = 0; plane < 3; ++plane) {
    const auto bytes = PackPlane(logo, plane);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

}  // namespace art
