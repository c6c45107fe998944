/*
 * Lays out a WAV header in memory and pushes bytes to a file descriptor. PlainWavHeader only
 * returns its array, so the caller writes it ahead of the frames. WriteFrames puts samples into
 * file order and hands them to WriteAll, which does the looping and leaves errno for the caller.
 */
#include "host/audio/plain_wav.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace host {

namespace {

void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

}  // namespace

std::array<std::uint8_t, 44> PlainWavHeader(int rate, std::optional<std::uint64_t> frames) {
  constexpr std::uint32_t kChannels = 2, kBytesPerSample = 2;
  constexpr std::uint32_t kFrameBytes = kChannels * kBytesPerSample;
  constexpr std::uint32_t kToTheEnd = 0xFFFFFFFF;
  // Multiplied in 64 bits, then cut to 32: 44,100 frames give 176,400, but a count above
  // kPlainWavFrames may wrap.
  const std::uint32_t data = frames ? static_cast<std::uint32_t>(*frames * kFrameBytes) : kToTheEnd;
  const auto samples_per_second = static_cast<std::uint32_t>(rate);
  std::array<std::uint8_t, 44> h{
      'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0,   0,   0, 0, 0, 0,
      0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  // The 36 is the 44 header bytes less the first 8. It is not added to kToTheEnd, which would wrap
  // round to 35.
  Put32(&h[4], frames ? 36 + data : kToTheEnd);  // what follows: "WAVE", the format chunk, the data
  Put32(&h[16], 16);                             // format chunk size
  Put16(&h[20], 1);                              // integer PCM
  Put16(&h[22], kChannels);
  Put32(&h[24], samples_per_second);
  Put32(&h[28], samples_per_second * kFrameBytes);  // bytes per second
  Put16(&h[32], kFrameBytes);                       // block alignment
  Put16(&h[34], 8 * kBytesPerSample);               // bits per sample
  Put32(&h[40], data);
  return h;
}

bool WriteAll(int fd, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      // Nothing was taken, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return false;
    }
    // Zero sets no errno, and retrying could loop forever.
    if (n == 0) {  // a device that takes nothing more
      errno = ENOSPC;
      return false;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFrames(int fd, const std::int16_t* frames, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    return WriteAll(fd, frames, 4 * count);
  } else {
    std::int16_t swapped[2 * 1024];
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min<std::size_t>(count - done, 1024);
      for (std::size_t i = 0; i < 2 * n; ++i) {
        const auto u = static_cast<std::uint16_t>(frames[2 * done + i]);
        // 0x1234 becomes 0x3412. Going through unsigned keeps the sign bit from smearing into the
        // right shift.
        swapped[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8 | u >> 8));
      }
      // Blocks before the failing one are already written.
      if (!WriteAll(fd, swapped, 4 * n)) return false;
      done += n;
    }
    return true;
  }
}

}  // namespace host
