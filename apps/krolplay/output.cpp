#include "apps/krolplay/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/audio/plain_wav.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace krolplay {

namespace {

#if !defined(__SSE2__)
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
#endif

// Both sides of a frame by the gain, each rounded half away from zero (as lround) and limited to
// 16 bits. Limited first, the value is small enough for its fraction to be exact.
void GainFrame(std::int16_t* frame, double gain) {
#if defined(__SSE2__)
  std::int32_t pair;
  std::memcpy(&pair, frame, 4);
  __m128i words = _mm_cvtsi32_si128(pair);
  words = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
  __m128d x = _mm_mul_pd(_mm_cvtepi32_pd(words), _mm_set1_pd(gain));
  x = _mm_max_pd(x, _mm_set1_pd(-32768.0));  // the second operand where x is NaN
  x = _mm_min_pd(x, _mm_set1_pd(32767.0));
  const __m128i whole = _mm_cvttpd_epi32(x);
  const __m128d fraction = _mm_sub_pd(x, _mm_cvtepi32_pd(whole));
  // A true comparison is all ones, -1: subtracting it adds one.
  const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(fraction, _mm_set1_pd(0.5)));
  const __m128i down = _mm_castpd_si128(_mm_cmple_pd(fraction, _mm_set1_pd(-0.5)));
  const __m128i steps = _mm_shuffle_epi32(_mm_sub_epi64(down, up), 0x08);  // the low halves
  const __m128i rounded = _mm_add_epi32(whole, steps);
  pair = _mm_cvtsi128_si32(_mm_packs_epi32(rounded, rounded));
  std::memcpy(frame, &pair, 4);
#else
  frame[0] = GainedSample(frame[0], gain);
  frame[1] = GainedSample(frame[1], gain);
#endif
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
  std::int16_t* samples = chunk.samples.data();
  for (std::size_t i = 0; i < frames; ++i, time_ += step) {
    double gain = gain_;
    if (time_ >= start_) {
      gain *= length_ > 0 ? std::max(0.0, 1.0 - (time_ - start_) / length_) : 0.0;
      if (gain == 0.0) {
        // The gain only falls from here: the rest of the chunk is silent.
        std::fill(samples + 2 * i, samples + 2 * frames, std::int16_t{0});
        for (; i < frames; ++i) time_ += step;
        return;
      }
    }
    if (gain == 1.0) continue;
    GainFrame(samples + 2 * i, gain);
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
    const auto header = host::PlainWavHeader(rate_, std::nullopt);
    Put(header.data(), header.size());
  }
}

void StreamSink::Put(const void* bytes, std::size_t size) {
  if (!host::WriteAll(fd_, bytes, size)) {
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
  }
}

void StreamSink::Write(const std::int16_t* frames, std::size_t count) {
  if (!host::WriteFrames(fd_, frames, count)) {
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
  }
  frames_ += count;
}

void StreamSink::Finish() {
  if (raw_) return;
  const std::uint64_t bytes = frames_ * 4;
  // A pipe cannot go back; a file can, and then gets the true sizes (when they fit).
  if (bytes + 36 > 0xFFFFFFFEu || start_ < 0) return;
  const auto header = host::PlainWavHeader(rate_, frames_);
  if (::pwrite(fd_, header.data(), header.size(), start_) != static_cast<ssize_t>(header.size())) {
    throw std::runtime_error(std::string("cannot complete standard output: ") +
                             std::strerror(errno));
  }
}

}  // namespace krolplay
