// Converts an 8x16 console font into the embedded glyph table (255 glyphs, code page 865 order),
// and with --rom also into the emulated VGA's character ROM (256 glyphs, the same order).
//   krol_convert_font <font.psf[.gz]> <out.cpp> [--rom <rom.cpp>]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/files.h"
#include "tools/font/psf_font.h"

int main(int argc, char** argv) {
  const bool rom = argc == 5 && std::strcmp(argv[3], "--rom") == 0;
  if (argc != 3 && !rom) {
    std::fprintf(stderr, "usage: krol_convert_font <font.psf[.gz]> <out.cpp> [--rom <rom.cpp>]\n");
    return 2;
  }
  const auto file = tools::ReadGzipFile(argv[1]);
  if (!file) {
    std::fprintf(stderr, "krol_convert_font: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string error;
  const auto font = font::ParsePsf(*file, error);
  const auto table = font ? font::BuildGlyphTable(*font, error) : std::nullopt;
  if (!table) {
    std::fprintf(stderr, "krol_convert_font: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!tools::WriteFile(argv[2], tools::ArraySource("krol_convert_font", {{"kFont", *table}}))) {
    std::fprintf(stderr, "krol_convert_font: cannot write %s\n", argv[2]);
    return 1;
  }
  if (rom) {
    // Code FFh is the no-break space in code page 865: a blank glyph.
    std::array<std::uint8_t, 256 * font::kGlyphBytes> chars{};
    std::copy(table->begin(), table->end(), chars.begin());
    const std::string source = tools::ArraySource("krol_convert_font", "platform/rom_font.h",
                                                  "platform", {{"kRomFont8x16", chars}});
    if (!tools::WriteFile(argv[4], source)) {
      std::fprintf(stderr, "krol_convert_font: cannot write %s\n", argv[4]);
      return 1;
    }
  }
  return 0;
}
