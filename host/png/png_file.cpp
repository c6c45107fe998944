/*
 * Encodes RGB pixels with libpng and gives the file its final name only after the last byte is
 * written. WritePngRgb opens the temporary path of a ReplacingFile, Encode writes the rows to it,
 * and Commit follows once flush and close have succeeded. A failure at any of these stages returns
 * its text and skips the rest.
 */
#include "host/png/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/files/replacing_file.h"

namespace host {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// libpng requires that an error handler does not return. The message goes into Encode's `error`
// string, then the jump lands at Encode's setjmp.
void ReportError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

std::string Failed(const std::filesystem::path& file, const std::string& why) {
  return file.string() + ": " + why;
}

// Encodes the image into `out`; returns "" or what went wrong.
std::string Encode(std::FILE* out, const std::uint8_t* rgb, int width, int height) {
  std::string error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, ReportError, IgnoreWarning);
  if (png == nullptr) return "cannot start the PNG encoder";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "cannot start the PNG encoder";
  }
  // Must come before the libpng calls below, since a failure in one of them continues here with a
  // nonzero result.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return error;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Rows are packed without padding: at width 640, row 1 starts at byte 1920.
    png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

}  // namespace

std::string WritePngRgb(const std::filesystem::path& file, const std::uint8_t* rgb, int width,
                        int height) {
  // A truncated PNG must not pass for a screenshot, nor replace a good one: it is written
  // under a temporary name that only a complete file leaves.
  std::unique_ptr<ReplacingFile> output;
  try {
    output = std::make_unique<ReplacingFile>(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  // Declared after `output`, so it is destroyed first and the file is closed before the
  // ReplacingFile goes.
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(output->path().c_str(), "wb"));
  if (!out) return file.string() + ": " + std::strerror(errno);
  if (std::string error = Encode(out.get(), rgb, width, height); !error.empty()) {
    out.reset();
    return Failed(file, error);
  }
  if (std::fflush(out.get()) != 0 || std::ferror(out.get()) != 0) {
    const std::string why = std::strerror(errno);
    out.reset();
    return Failed(file, why);
  }
  // The deleter ignores fclose's result, so the handle is released and closed by hand to catch a
  // late write error.
  if (std::fclose(out.release()) != 0) return Failed(file, std::strerror(errno));
  try {
    output->Commit();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace host
