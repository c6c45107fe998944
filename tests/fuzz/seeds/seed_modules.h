// Modules our module writer builds to cover what a module can hold: every channel-count tag,
// samples short and long, looped and not, every effect, songs whose orders run past their
// length and jump around, and the magazine's two tunes. The fuzz targets start from them and
// the truncation sweep cuts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krol_fuzz {

struct SeedModule {
  std::string name;  // a file name
  std::vector<std::uint8_t> bytes;
};

std::vector<SeedModule> WriterModules();
// The same music as S3M files, and S3M's own forms: 16-bit and stereo samples, channels left
// out and FM channels, a pan table, skipped and ending orders, empty and FM instruments, headers
// far into the file, and packed patterns that end early. Each file is at least the 1084 bytes
// of the loader's first read.
std::vector<SeedModule> WriterS3ms();
// XM files: plain songs of 1 to 32 channels, one with XM's own forms (a keymap over two
// samples, 16-bit and ping-pong samples, envelopes with sustain and loop, fade-out, auto-vibrato,
// patterns of 1 and 256 rows, unpacked and empty ones, key off, the volume column, Amiga
// frequencies), and the magazine's start-up tune "3.xm".
std::vector<SeedModule> WriterXms();
// "1.mod" and "2.mod" as the build writes them from their scores in `sourceDir`.
std::vector<SeedModule> BundledTunes(const std::string& sourceDir);

}  // namespace krol_fuzz
