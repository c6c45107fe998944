// PNG files without a compression library: the image data go into stored (uncompressed)
// deflate blocks, which every PNG reader takes. For the browser build, which has no libpng;
// like the native writer, the bytes depend only on the pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

std::vector<std::uint8_t> EncodeStoredPng(const std::uint8_t* rgb, int width, int height);
// Returns "" on success, else a message naming the file and the failure.
std::string WriteStoredPng(const std::filesystem::path& file, const std::uint8_t* rgb, int width,
                           int height);

}  // namespace host
