// Small raster helpers for the picture and logo generators: an image of colour numbers, the
// screen's bit-plane packing, ordered dithering and a seeded random source that gives the same
// numbers on every host.
#pragma once

#include <cstdint>
#include <vector>

namespace art {

struct Image {
  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  int width;
  int height;
  std::vector<std::uint8_t> pixels;  // colour numbers 0..15, row by row
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Bit `plane` of every pixel, 8 pixels a byte with bit 7 leftmost, one line after the other.
std::vector<std::uint8_t> PackPlane(const Image& image, int plane);

// Threshold of the 8x8 ordered-dither matrix at a pixel, in [0, 1).
float Bayer(int x, int y);

// Level 0..levels-1 for an intensity in [0, 1], ordered-dithered; an intensity that is exactly
// a level stays that level.
int DitherLevel(float intensity, int levels, int x, int y);

// A 32-bit generator with a fixed algorithm (xorshift), so the art does not depend on the
// standard library's distributions.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 1) {}
  std::uint32_t Next();
  float Unit();          // [0, 1)
  int Below(int limit);  // 0..limit-1
  float Range(float lo, float hi);

 private:
  std::uint32_t state_;
};

// Smooth value noise in [0, 1] over a lattice of `cell` pixels, from a hash of the seed.
float ValueNoise(float x, float y, float cell, std::uint32_t seed);

}  // namespace art
