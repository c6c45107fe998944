/*
 * Builds a PNG image in memory and can write it to disk. EncodeStoredPng lays out the filtered
 * rows, wraps them in a zlib stream without compressing them and passes the pieces to Chunk, which
 * adds length and checksum. WriteStoredPng encodes first and opens the file afterwards, reporting
 * failure as text.
 */
#include "host/web/stored_png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {

namespace {

// The table for the reflected CRC-32 that PNG uses: each entry is the effect of one byte, worked
// out bit by bit.
std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char type[4],
           const std::vector<std::uint8_t>& data) {
  static const std::array<std::uint32_t, 256> crc_table = CrcTable();
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so it starts behind the length
  // field.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = start; i < out.size(); ++i) {
    crc = crc_table[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  }
  PutBig32(out, crc ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<std::uint8_t> EncodeStoredPng(const std::uint8_t* rgb, int width, int height) {
  // Rows with filter type 0 in front.
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> raw;
  // The pixels must be packed, three bytes each, without padding between rows. At 640 by 480 this
  // makes 1921 * 480 = 922,080 bytes, which take 15 blocks.
  raw.reserve((row + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb + y * row, rgb + (y + 1) * row);
  }
  // A zlib stream of stored blocks of at most 65,535 bytes, then the Adler-32 of the data.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs once even for an image of no rows, because the stream needs a block marked as
  // last.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n & 0xFF));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    // The length is repeated with its bits inverted, low byte first: 1000 is stored as E8h 03h 17h
    // FCh.
    z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    // Reducing at every byte keeps both sums below 65521, so they fit the two 16-bit halves of the
    // result.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(z, (b << 16) | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

std::string WriteStoredPng(const std::filesystem::path& file, const std::uint8_t* rgb, int width,
                           int height) {
  const std::vector<std::uint8_t> png = EncodeStoredPng(rgb, width, height);
  std::ofstream out(file, std::ios::binary);
  if (out)
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closing flushes the buffered bytes, so a failure at that point is still seen by the test
  // below.
  if (out) out.close();
  if (!out) return "cannot write " + file.string() + ": " + std::strerror(errno);
  return "";
}

}  // namespace host
