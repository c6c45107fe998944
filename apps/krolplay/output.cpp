#include "apps/krolplay/output.h"

#include <algorithm>

namespace krolplay {

void Fade::Apply(platform::AudioChunk& chunk) {
  const double step = 1.0 / chunk.rate;
  const std::size_t frames = chunk.frames();
  for (std::size_t i = 0; i < frames; ++i, time_ += step) {
    if (time_ < start_) continue;
    const double gain = length_ > 0 ? std::max(0.0, 1.0 - (time_ - start_) / length_) : 0.0;
    chunk.samples[2 * i] = static_cast<std::int16_t>(chunk.samples[2 * i] * gain);
    chunk.samples[2 * i + 1] = static_cast<std::int16_t>(chunk.samples[2 * i + 1] * gain);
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

}  // namespace krolplay
