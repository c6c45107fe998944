// Draws the background picture and writes it as the C++ source of the two embedded planes.
//   krol_draw_picture <out.cpp> [--preview <file.png>]
#include <cstdio>
#include <string>

#include "tools/art/picture.h"
#include "tools/common/files.h"
#include "tools/common/screen_palettes.h"

// Draws the picture, packs its planes 1 and 2 and writes both as arrays in one C++ source file.
// The preview, if asked for, comes from the same image after the source is written, so a failed
// preview leaves the source in place. The exit code is 2 for wrong usage and 1 for a failed write.
int main(int argc, char** argv) {
  std::string out;
  std::string preview;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (out.empty()) {
      out = arg;
    } else {
      // A second output name empties out, so the check below prints the usage.
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: krol_draw_picture <out.cpp> [--preview <file.png>]\n");
    return 2;
  }
  const art::Image picture = art::DrawPicture();
  const auto plane1 = art::PackPlane(picture, 1);
  const auto plane2 = art::PackPlane(picture, 2);
  const std::string source = tools::ArraySource(
      "krol_draw_picture", {{"kPicturePlane1", plane1}, {"kPicturePlane2", plane2}});
  if (!tools::WriteFile(out, source)) {
    std::fprintf(stderr, "krol_draw_picture: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!preview.empty() && !tools::WritePng(preview, picture.width, picture.height, picture.pixels,
                                           tools::ScreenPalette(0), 2)) {
    std::fprintf(stderr, "krol_draw_picture: cannot write %s\n", preview.c_str());
    return 1;
  }
  return 0;
}
