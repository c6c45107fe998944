// Converts an 8x16 console font into the embedded glyph table (255 glyphs, code page 865 order).
//   krol_convert_font <font.psf[.gz]> <out.cpp>
#include <cstdio>
#include <string>

#include "tools/common/files.h"
#include "tools/font/psf_font.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: krol_convert_font <font.psf[.gz]> <out.cpp>\n");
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
  return 0;
}
