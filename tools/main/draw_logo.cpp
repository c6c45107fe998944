// Draws the logo and writes the logo file (three raw bit planes of 7,200 bytes).
//   krol_draw_logo <Krol3.Rix> [--font <font.psf[.gz]>] [--preview <file.png>]
#include <cstdio>
#include <string>

#include "tools/art/logo.h"
#include "tools/common/files.h"
#include "tools/common/screen_palettes.h"
#include "tools/font/psf_font.h"

// Draws the logo, with the glyphs of a console font if one is given, and writes it as bit planes.
// Arguments are read first, then the font is loaded and converted, then the logo is drawn, written
// and, on request, saved as a PNG. A font failure stops the run before a file is written. The exit
// code is 2 for wrong usage and 1 for a failed read, conversion or write.
int main(int argc, char** argv) {
  std::string out;
  std::string font_path;
  std::string preview;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--font" && i + 1 < argc) {
      font_path = argv[++i];
    } else if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (out.empty()) {
      out = arg;
    } else {
      usage = true;
    }
  }
  if (usage || out.empty()) {
    std::fprintf(stderr,
                 "usage: krol_draw_logo <Krol3.Rix> [--font <font.psf[.gz]>] [--preview <png>]\n");
    return 2;
  }
  font::GlyphTable glyphs{};
  bool have_glyphs = false;
  if (!font_path.empty()) {
    std::string error;
    const auto file = tools::ReadGzipFile(font_path);
    const auto parsed = file ? font::ParsePsf(*file, error) : std::nullopt;
    const auto table = parsed ? font::BuildGlyphTable(*parsed, error) : std::nullopt;
    // Empty if one of the three steps failed. An unreadable file leaves error empty, hence the
    // separate text below.
    if (!table) {
      std::fprintf(stderr, "krol_draw_logo: %s: %s\n", font_path.c_str(),
                   file ? error.c_str() : "cannot read");
      return 1;
    }
    glyphs = *table;
    have_glyphs = true;
  }
  const art::Image logo = art::DrawLogo(have_glyphs ? std::span<const std::uint8_t>(glyphs)
                                                    : std::span<const std::uint8_t>());
  if (!tools::WriteFile(out, art::LogoFile(logo))) {
    std::fprintf(stderr, "krol_draw_logo: cannot write %s\n", out.c_str());
    return 1;
  }
  // The logo file is already written here, so a failed preview leaves it in place.
  if (!preview.empty() &&
      !tools::WritePng(preview, logo.width, logo.height, logo.pixels, tools::ScreenPalette(0), 2)) {
    std::fprintf(stderr, "krol_draw_logo: cannot write %s\n", preview.c_str());
    return 1;
  }
  return 0;
}
