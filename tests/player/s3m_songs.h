// Small S3M modules for the player's tests, built with the module writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/modwriter/s3m_writer.h"

namespace player_test {

// `points` unsigned bytes i * 7 + 3, so every byte tells where it came from.
inline modwriter::S3mSample S3mRamp(int points) {
  modwriter::S3mSample s;
  s.name = "ramp";
  for (int i = 0; i < points; ++i) s.data.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  return s;
}

// Four channels (left, right, right, left), one pattern with a C-4 of instrument 1 on file
// channel 0 at row 0, one 64-point ramp.
inline modwriter::S3mModule SmallS3m() {
  modwriter::S3mModule m;
  m.title = "small s3m";
  m.orders = {0};
  m.patterns.resize(1);
  m.patterns[0].at(0, 0) = {0x40, 1, 0xFF, 0, 0};
  m.samples.push_back(S3mRamp(64));
  return m;
}

// The file, padded to the 1084 bytes the loader's first read asks for (a shorter file reads
// as one cut short).
inline std::vector<std::uint8_t> S3mBytes(const modwriter::S3mModule& m) {
  std::vector<std::uint8_t> bytes = modwriter::WriteS3m(m);
  if (bytes.size() < 1084) bytes.resize(1084, 0);
  return bytes;
}

}  // namespace player_test
