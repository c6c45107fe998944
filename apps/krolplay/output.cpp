#include "apps/krolplay/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace krolplay {

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> WavHeader(int rate, std::uint32_t dataBytes) {
  std::vector<std::uint8_t> h;
  const auto tag = [&h](const char* t) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  PutLe(h, dataBytes == 0xFFFFFFFF ? 0xFFFFFFFF : dataBytes + 36, 4);
  tag("WAVE");
  tag("fmt ");
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, 2, 2);  // stereo
  PutLe(h, static_cast<std::uint32_t>(rate), 4);
  PutLe(h, static_cast<std::uint32_t>(rate) * 4, 4);
  PutLe(h, 4, 2);
  PutLe(h, 16, 2);
  tag("data");
  PutLe(h, dataBytes, 4);
  return h;
}

// The gained sample, rounded half away from zero (as lround) and limited to 16 bits, without a
// library call per sample: limited first, the value is small enough for its fraction to be exact.
std::int16_t GainedSample(std::int16_t sample, double gain) {
  double x = sample * gain;
  if (!(x > -32768.0)) x = -32768.0;  // NaN too
  if (x > 32767.0) x = 32767.0;
  const long whole = static_cast<long>(x);  // toward zero
  const double fraction = x - static_cast<double>(whole);
  return static_cast<std::int16_t>(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

}  // namespace

OutputStage::OutputStage(double gainDb) : gain_(std::pow(10.0, gainDb / 20)) {}

void OutputStage::Apply(platform::AudioChunk& chunk) {
  const double step = 1.0 / chunk.rate;
  const std::size_t frames = chunk.frames();
  const double span = static_cast<double>(frames) * step;
  if (time_ + span < start_) {  // all before the fade: no need to visit every frame
    time_ += span;
    return;
  }
  for (std::size_t i = 0; i < frames; ++i, time_ += step) {
    double gain = gain_;
    if (time_ >= start_) {
      gain *= length_ > 0 ? std::max(0.0, 1.0 - (time_ - start_) / length_) : 0.0;
    }
    if (gain == 1.0) continue;
    for (std::size_t side = 0; side < 2; ++side) {
      std::int16_t& s = chunk.samples[2 * i + side];
      s = GainedSample(s, gain);
    }
  }
}

void ExactLengthSink::Write(const std::int16_t* frames, std::size_t count) {
  const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining_));
  if (take == 0) return;
  target_.Write(frames, take);
  remaining_ -= take;
}

void ExactLengthSink::Finish() {
  const std::vector<std::int16_t> silence(2 * 4096, 0);
  while (remaining_ > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, 4096));
    target_.Write(silence.data(), n);
    remaining_ -= n;
  }
  target_.Finish();
}

StreamSink::StreamSink(int fd, int rate, bool raw) : fd_(fd), rate_(rate), raw_(raw) {
  // Appended output cannot be written back to.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_APPEND) == 0) start_ = ::lseek(fd_, 0, SEEK_CUR);
  if (!raw_) {
    const std::vector<std::uint8_t> header = WavHeader(rate_, 0xFFFFFFFF);
    Put(header.data(), header.size());
  }
}

void StreamSink::Put(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd_, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::runtime_error(std::string("cannot write standard output: ") +
                               std::strerror(n < 0 ? errno : EIO));
    at += n;
    size -= static_cast<std::size_t>(n);
  }
}

void StreamSink::Write(const std::int16_t* frames, std::size_t count) {
  buffer_.clear();
  for (std::size_t i = 0; i < 2 * count; ++i) {
    PutLe(buffer_, static_cast<std::uint16_t>(frames[i]), 2);  // little-endian on any host
  }
  Put(buffer_.data(), buffer_.size());
  frames_ += count;
}

void StreamSink::Finish() {
  if (raw_) return;
  const std::uint64_t bytes = frames_ * 4;
  // A pipe cannot go back; a file can, and then gets the true sizes (when they fit).
  if (bytes + 36 > 0xFFFFFFFEu || start_ < 0) return;
  const std::vector<std::uint8_t> header = WavHeader(rate_, static_cast<std::uint32_t>(bytes));
  if (::pwrite(fd_, header.data(), header.size(), start_) != static_cast<ssize_t>(header.size())) {
    throw std::runtime_error(std::string("cannot complete standard output: ") +
                             std::strerror(errno));
  }
}

}  // namespace krolplay
