/*
 * Dithers float intensities to a few integer levels, packs single bits of pixels into planes, and
 * supplies repeatable random numbers and smooth noise. Dithering depends only on intensity and
 * pixel position. Random draws advance one state per generator, so their order matters, while
 * ValueNoise hashes its coordinates and keeps no state.
 */
#include "tools/art/raster.h"

#include <algorithm>
#include <cmath>

namespace art {

// Rows start on a byte boundary with the leftmost pixel in the top bit: x = 10 sets 0x20 in byte
// 1.
std::vector<std::uint8_t> PackPlane(const Image& image, int plane) {
  const int stride = (image.width + 7) / 8;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if ((image.at(x, y) >> plane) & 1) {
        bytes[static_cast<std::size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
      }
    }
  }
  return bytes;
}

float Bayer(int x, int y) {
  static constexpr int kMatrix[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  return static_cast<float>(kMatrix[y & 7][x & 7]) / 64.0f;
}

int DitherLevel(float intensity, int levels, int x, int y) {
  const float scaled = std::clamp(intensity, 0.0f, 1.0f) * static_cast<float>(levels - 1);
  // The offset stays below 1, so whole scaled values stay flat. Intensity 0.4 with 4 levels scales
  // to 1.2, giving 2 where the offset reaches 0.8 and 1 elsewhere.
  const int level = static_cast<int>(std::floor(scaled + Bayer(x, y) * 0.999f));
  return std::clamp(level, 0, levels - 1);
}

// A zero state would stay zero for good.
std::uint32_t Random::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// 24 bits fit a float exactly, so the result stays below 1.
float Random::Unit() {
  return static_cast<float>(Next() >> 8) / 16777216.0f;
}

// The limit must be above 0, as it is the divisor.
int Random::Below(int limit) {
  return static_cast<int>(Next() % static_cast<std::uint32_t>(limit));
}

float Random::Range(float lo, float hi) {
  return lo + (hi - lo) * Unit();
}

namespace {

float Hash(int x, int y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

float Smooth(float t) {
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

// Neighbouring cells hash the same corners, so their edges meet; floor keeps that true for
// negative coordinates.
float ValueNoise(float x, float y, float cell, std::uint32_t seed) {
  const float fx = x / cell;
  const float fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx));
  const int iy = static_cast<int>(std::floor(fy));
  const float tx = Smooth(fx - static_cast<float>(ix));
  const float ty = Smooth(fy - static_cast<float>(iy));
  const float top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * tx;
  const float bottom =
      Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * tx;
  return top + (bottom - top) * ty;
}

}  // namespace art
