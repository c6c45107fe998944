// Writes 8-bit RGB images as PNG files. The bytes depend only on the pixels (no time stamp or
// other metadata), so the same frame always gives the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

// Returns "" on success, else a message naming the file and the failure.
std::string WritePngRgb(const std::filesystem::path& file, const std::uint8_t* rgb, int width,
                        int height);

}  // namespace host
