#include "tools/art/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr int kHorizon = 150;
constexpr float kPixelAspect = 1.2f;  // a pixel is 1.2 times as tall as wide on a 4:3 screen

// Intensities 0..1 map onto the four shades 0, 2, 4, 6; exact thirds stay flat.
constexpr float kShade1 = 1.0f / 3.0f;
constexpr float kShade2 = 2.0f / 3.0f;

struct Peak {
  float centre;
  float height;
  float half_width;
};

// A mountain range: peaks with jagged crests, the lower ones standing in front of the higher.
// Each peak's ridge line runs down from its summit and splits its lit face from its dark one.
struct Ridge {
  std::vector<Peak> peaks;                // tallest (farthest) first
  std::vector<std::vector<float>> crest;  // per peak: line of its crest per column
  std::vector<float> top;                 // line of the range's skyline per column
  float base;
  // The front-most peak whose rock is at (column, y), or -1 for sky.
  int Owner(int column, float y) const {
    for (int i = static_cast<int>(peaks.size()) - 1; i >= 0; --i) {
      if (y >= crest[i][column]) return i;
    }
    return -1;
  }
};

// Brownian detail in about -0.5..0.5: value noise over several octaves.
float Crest(float x, std::uint32_t seed) {
  float sum = 0.0f;
  float amplitude = 0.5f;
  float cell = 96.0f;
  for (int octave = 0; octave < 5; ++octave) {
    sum += (ValueNoise(x, 0.0f, cell, seed + octave) - 0.5f) * amplitude;
    amplitude *= 0.55f;
    cell *= 0.5f;
  }
  return sum * 1.6f;
}

Ridge MakeRidge(std::uint32_t seed, float base, std::vector<Peak> peaks, float detail) {
  std::sort(peaks.begin(), peaks.end(),
            [](const Peak& a, const Peak& b) { return a.height > b.height; });
  Ridge ridge{std::move(peaks), {}, std::vector<float>(kPictureWidth, base), base};
  for (std::size_t i = 0; i < ridge.peaks.size(); ++i) {
    const Peak& peak = ridge.peaks[i];
    std::vector<float> crest(kPictureWidth, base + 1.0f);
    for (int x = 0; x < kPictureWidth; ++x) {
      const float d = std::fabs(static_cast<float>(x) - peak.centre) / peak.half_width;
      if (d >= 1.0f) continue;
      float height = peak.height * std::pow(1.0f - d, 1.25f);
      height += Crest(static_cast<float>(x), seed + 16 * static_cast<std::uint32_t>(i)) * detail *
                std::min(1.0f, 0.25f + height / 50.0f);
      crest[x] = base - std::max(0.0f, height);
      ridge.top[x] = std::min(ridge.top[x], crest[x]);
    }
    ridge.crest.push_back(std::move(crest));
  }
  return ridge;
}

class Scene {
 public:
  Scene()
      : far_(MakeRidge(0x4B524F4C, kHorizon,
                       {{75.0f, 96.0f, 200.0f},
                        {215.0f, 50.0f, 95.0f},
                        {465.0f, 60.0f, 110.0f},
                        {585.0f, 88.0f, 160.0f}},
                       26.0f)),
        near_(MakeRidge(0x00465245, kHorizon + 2.0f,
                        {{-30.0f, 46.0f, 160.0f}, {670.0f, 38.0f, 140.0f}}, 12.0f)) {}

  // Sky, aurora, moon and mountains above the water line.
  float Above(float x, float y) const {
    const int column = std::clamp(static_cast<int>(x), 0, kPictureWidth - 1);
    if (y >= near_.top[column]) return NearMountain(column, y);
    if (y >= far_.top[column]) return FarMountain(column, y);
    const float moon = Moon(x, y);
    if (moon >= 0.0f) return moon;
    return Sky(x, y);
  }

  float Water(int x, int y) const {
    const float depth = static_cast<float>(y - kHorizon);
    const float wave =
        std::sin(depth * 0.9f + std::sin(x * 0.021f) * 2.0f) * (1.0f + depth * 0.12f);
    const float mirrored = kHorizon - depth * 1.6f - 1.0f;
    const float reflected = Above(static_cast<float>(x) + wave, std::max(0.0f, mirrored));
    // Ripples break the reflection into dashes, more of them farther out.
    const float dash = ValueNoise(static_cast<float>(x), depth * 7.0f, 9.0f + depth * 0.2f, 77);
    const float keep = dash > 0.35f - depth * 0.002f ? 0.62f : 0.22f;
    const float ground = 0.05f + 0.04f * depth / (kPictureHeight - kHorizon);
    return std::max(ground, reflected * keep);
  }

 private:
  static constexpr float kMoonX = 332.0f;
  static constexpr float kMoonY = 112.0f;
  static constexpr float kMoonRadius = 40.0f;

  float Sky(float x, float y) const {
    const float t = y / kHorizon;
    float v = 0.02f + 0.28f * t * t;
    // The aurora: a folded curtain across the sky, brightest at its lower hem, with rays that
    // fade upwards.
    const float hem = 26.0f + 0.07f * x + 13.0f * std::sin(x * 0.0125f + 0.6f) +
                      6.0f * std::sin(x * 0.037f + 2.0f);
    const float above = hem - y;
    if (above > -4.0f && above < 80.0f) {
      const float folds = 0.5f + 0.5f * std::sin(x * 0.045f + 3.0f * std::sin(x * 0.009f));
      const float rays = 0.65f + 0.35f * std::sin(x * 0.31f + 5.0f * std::sin(x * 0.017f));
      const float fall = above < 0.0f ? 1.0f + above / 4.0f : std::exp(-above / 26.0f);
      const float fade = std::clamp((x - 20.0f) / 200.0f, 0.0f, 1.0f) *
                         std::clamp((610.0f - x) / 160.0f, 0.0f, 1.0f);
      const float hem_glow = above > -2.0f && above < 5.0f ? 0.2f : 0.0f;
      v += (0.7f * (0.35f + 0.65f * folds) * rays * fall + hem_glow) * fade;
    }
    // The glow around the moon.
    const float dx = (x - kMoonX) / kPixelAspect;
    const float dy = y - kMoonY;
    const float glow = std::sqrt(dx * dx + dy * dy) / kMoonRadius;
    if (glow < 2.6f) v += 0.16f * (2.6f - glow) / 1.6f;
    return std::min(v, 0.93f);
  }

  // The moon with a few darker seas; -1 outside its disc.
  float Moon(float x, float y) const {
    const float dx = (x - kMoonX) / kPixelAspect;
    const float dy = y - kMoonY;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > kMoonRadius) return -1.0f;
    const float seas = ValueNoise(dx + 80.0f, dy + 80.0f, 11.0f, 9) * 0.7f +
                       ValueNoise(dx + 80.0f, dy + 80.0f, 5.0f, 10) * 0.3f;
    const float limb = r / kMoonRadius;
    if (limb > 0.93f) return kShade2;
    return seas > 0.58f ? kShade2 : 1.0f;
  }

  // Far range: the face on the moon's side of each ridge line is lit; snow with a ragged lower
  // edge on the high slopes; the foot fades into the dark towards the water.
  float FarMountain(int column, float y) const {
    const int owner = far_.Owner(column, y);
    if (owner < 0) return Sky(static_cast<float>(column), y);
    const Peak& peak = far_.peaks[owner];
    const float summit = far_.base - peak.height;
    const float drop = std::max(0.0f, y - summit);
    const float wobble = 0.55f * (ValueNoise(y, peak.centre, 9.0f, 21) - 0.5f) * drop;
    const float ridge_x = peak.centre + wobble + (peak.centre < kMoonX ? 0.15f : -0.15f) * drop;
    const bool lit = (static_cast<float>(column) - ridge_x) * (kMoonX - peak.centre) > 0.0f;
    const float crest = far_.crest[owner][column];
    const float height = kHorizon - crest;
    const float snow_depth = std::max(0.0f, height - 26.0f) *
                             (0.35f + 0.9f * ValueNoise(column, owner * 50.0f, 7.0f, 8));
    if (y - crest < snow_depth) return lit ? 1.0f : kShade2;
    const float foot = std::clamp((y - (kHorizon - 22.0f)) / 22.0f, 0.0f, 1.0f);
    return (lit ? kShade1 + 0.25f : kShade1) - 0.3f * foot;
  }

  // Near range: a dark silhouette with a faint rim where the moonlight catches the crest.
  float NearMountain(int column, float y) const {
    const int owner = near_.Owner(column, y);
    if (owner < 0) return FarMountain(column, y);
    return y - near_.crest[owner][column] < 1.5f ? kShade1 : 0.0f;
  }

  Ridge far_;
  Ridge near_;
};

}  // namespace

Image DrawPicture() {
  Image image(kPictureWidth, kPictureHeight);
  const Scene scene;
  Random stars(0x53544152);
  std::vector<float> intensity(image.pixels.size());
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const float v = y < kHorizon ? scene.Above(static_cast<float>(x), static_cast<float>(y))
                                   : scene.Water(x, y);
      intensity[static_cast<std::size_t>(y) * kPictureWidth + x] = v;
    }
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      image.at(x, y) = static_cast<std::uint8_t>(
          2 * DitherLevel(intensity[static_cast<std::size_t>(y) * kPictureWidth + x], 4, x, y));
    }
  }
  // Stars: single pixels in the dark upper sky, a few brighter ones with a cross.
  for (int i = 0; i < 220; ++i) {
    const int x = stars.Below(kPictureWidth);
    const int y = stars.Below(kHorizon - 40);
    if (image.at(x, y) != 0) continue;
    const bool bright = stars.Below(9) == 0;
    image.at(x, y) = bright ? 6 : 4;
    if (bright && image.inside(x - 1, y) && image.inside(x + 1, y) && y > 0) {
      image.at(x - 1, y) = image.at(x + 1, y) = image.at(x, y - 1) = image.at(x, y + 1) = 2;
    }
  }
  return image;
}

}  // namespace art
