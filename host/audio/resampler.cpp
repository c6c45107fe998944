/*
 * Queues input as floats per channel in held_ and turns it into output frames as soon as their
 * whole filter window has arrived. Process appends input and calls Run, which makes the frames,
 * moves at_ on and drops what is used up. Flush comes last: it pads with silence, runs once more
 * and ends the stream.
 */
#include "host/audio/resampler.h"

#include <algorithm>
#include <stdexcept>

namespace host {

Resampler::Resampler(double in_rate, double out_rate) : in_rate_(in_rate), out_rate_(out_rate) {
  // Written as a negated test so that NaN is refused too.
  if (!(in_rate > 0) || !(out_rate > 0)) throw std::invalid_argument("resampler rates must be > 0");
  if (in_rate == out_rate) return;
  filter_ = FilterFor(in_rate, out_rate);
  // Silence before the first frame: output frame 0 sits on input frame 0, with taps / 2 - 1
  // frames of its window before it.
  held_frames_ = static_cast<std::size_t>(filter_->taps() / 2 - 1);
  for (std::vector<float>& channel : held_) channel.assign(held_frames_, 0.0f);
}

// Only the count is sure to grow: room left by an earlier Drop still holds old samples, so the
// caller must overwrite the new frames.
void Resampler::Append(std::size_t frames) {
  held_frames_ += frames;
  for (std::vector<float>& channel : held_) {
    if (channel.size() < held_frames_) channel.resize(held_frames_);
  }
}

void Resampler::Drop(std::size_t frames) {
  for (std::vector<float>& channel : held_) {
    std::copy(channel.begin() + static_cast<std::ptrdiff_t>(frames),
              channel.begin() + static_cast<std::ptrdiff_t>(held_frames_), channel.begin());
  }
  held_frames_ -= frames;
}

void Resampler::Process(const std::int16_t* frames, std::size_t count,
                        std::vector<std::int16_t>& out) {
  if (filter_ == nullptr) {
    out.insert(out.end(), frames, frames + 2 * count);
    return;
  }
  if (spent_ || count == 0) return;
  Append(count);
  // Taken after Append, as are the data pointers, since resizing may move the vectors.
  const std::size_t from = held_frames_ - count;
  SamplesToChannels(frames, count, held_[0].data() + from, held_[1].data() + from);
  frames_in_ += count;
  Run(UINT64_MAX, out);
}

void Resampler::Flush(std::vector<std::int16_t>& out) {
  if (filter_ == nullptr || spent_) return;
  spent_ = true;
  const ResampleStep& step = filter_->step();
  // One output frame advances a / b input frames: 147 / 160 for 44,100 -> 48,000.
  const auto a = static_cast<unsigned __int128>(step.whole) * step.denominator + step.numerator;
  const unsigned __int128 b = step.denominator;
  // n x out / in to the nearest frame, and the silence its last window needs.
  const auto total = static_cast<std::uint64_t>((2 * frames_in_ * b + a) / (2 * a));
  if (total <= frames_out_) return;
  const auto last = static_cast<std::uint64_t>((total - 1) * a / b);
  // The last window ends taps / 2 frames after `last`. With 36 taps, output frame 479 sits on
  // input frame 440, so 459 frames are needed and 18 of silence follow the 441.
  const std::uint64_t needed = last + static_cast<std::uint64_t>(filter_->taps() / 2) + 1;
  if (needed > frames_in_) {
    const std::size_t from = held_frames_;
    Append(needed - frames_in_);
    for (std::vector<float>& channel : held_) {
      std::fill(channel.begin() + static_cast<std::ptrdiff_t>(from),
                channel.begin() + static_cast<std::ptrdiff_t>(held_frames_), 0.0f);
    }
  }
  Run(total - frames_out_, out);
  for (std::vector<float>& channel : held_) channel = {};
  held_frames_ = 0;
}

void Resampler::Run(std::uint64_t limit, std::vector<std::int16_t>& out) {
  const std::size_t frames = held_frames_;
  const auto taps = static_cast<std::size_t>(filter_->taps());
  // Also keeps frames - taps below from wrapping under zero.
  if (at_.first + taps > frames) return;
  // This many windows fit (positions in 1 / denominator frames); the vector grows once.
  const ResampleStep& step = filter_->step();
  using Wide = unsigned __int128;
  const Wide position = Wide{at_.first} * step.denominator + at_.phase;
  const Wide last = Wide{frames - taps} * step.denominator + (step.denominator - 1);
  const Wide stride = Wide{step.whole} * step.denominator + step.numerator;
  // With 458 frames held, 36 taps and a start at 0, 67,679 / 147 + 1 makes room for 461 frames.
  const auto room = static_cast<std::size_t>(std::min<Wide>(limit, (last - position) / stride + 1));
  const std::size_t from = out.size();
  out.resize(from + 2 * room);
  const std::size_t made =
      ResampleRun(*filter_, held_[0].data(), held_[1].data(), frames, at_, room, out.data() + from);
  out.resize(from + 2 * made);
  frames_out_ += made;
  // Drop the frames no later window reaches.
  const std::size_t drop = std::min(at_.first, frames);
  Drop(drop);
  at_.first -= drop;
}

}  // namespace host
