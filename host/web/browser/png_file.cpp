// Screenshots in the browser build (script and --shot requests, into the in-memory file
// system): stored PNGs, since there is no libpng here.
#include "host/png/png_file.h"

#include "host/web/stored_png.h"

namespace host {

std::string WritePngRgb(const std::filesystem::path& file, const std::uint8_t* rgb, int width,
                        int height) {
  return WriteStoredPng(file, rgb, width, height);
}

}  // namespace host
