/*
 * Converts stereo sound from a changing input rate to one fixed output rate. Push appends the new
 * samples to the held frames, produces output while a full filter window is available, then drops
 * the frames that lie behind the next window. SetInputRate rebuilds the weight table whenever a
 * chunk arrives at a new rate. The fractional read position and the held frames carry over between
 * calls, so chunk borders leave no gap.
 */
#include "host/web/page_resampler.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Of the lower Nyquist rate: room for the filter's transition band with 32 taps.
constexpr double kPassFraction = 0.9;

double Blackman(double t) {  // t in -1..1
  return 0.42 + 0.5 * std::cos(kPi * t) + 0.08 * std::cos(2 * kPi * t);
}

}  // namespace

PageResampler::PageResampler(double out_rate) : out_rate_(out_rate) {
  // Silence before the first frame, so that the first output frame has a full window.
  held_.assign(2 * kHalfTaps, 0.0f);
  // Frame 16 is the first real one, behind 16 silent frames. Its window spans frames 1..32, so
  // output starts once 17 real frames have arrived.
  position_ = kHalfTaps;
}

void PageResampler::SetInputRate(double rate) {
  in_rate_ = rate;
  step_ = rate / out_rate_;
  // Going from 48000 to 24000 gives 0.45; going up in rate leaves 0.9.
  const double cutoff = kPassFraction * std::min(1.0, out_rate_ / rate);  // of input Nyquist
  constexpr int kTaps = 2 * kHalfTaps;
  // The extra row, for a fraction of exactly 1, gives phase 255 a neighbour to blend with.
  table_.assign(static_cast<std::size_t>(kPhases + 1) * kTaps, 0.0f);
  for (int p = 0; p <= kPhases; ++p) {
    const double frac = static_cast<double>(p) / kPhases;
    double sum = 0;
    float* row = &table_[static_cast<std::size_t>(p) * kTaps];
    for (int k = 0; k < kTaps; ++k) {
      // Tap k sits at input frame floor(position) - kHalfTaps + 1 + k.
      const double x = (k - kHalfTaps + 1) - frac;
      const double arg = kPi * cutoff * x;
      const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
      const double w = cutoff * sinc * Blackman(x / kHalfTaps);
      row[k] = static_cast<float>(w);
      sum += w;
    }
    // Dividing by the sum makes a constant input come out at the same level in every phase.
    for (int k = 0; k < kTaps; ++k) row[k] = static_cast<float>(row[k] / sum);
  }
}

void PageResampler::Push(const platform::AudioChunk& chunk, std::vector<float>& out) {
  if (chunk.frames() == 0 || chunk.rate <= 0) return;
  if (chunk.rate != in_rate_) SetInputRate(chunk.rate);
  held_.reserve(held_.size() + chunk.samples.size());
  for (const std::int16_t s : chunk.samples) held_.push_back(static_cast<float>(s) / 32768.0f);

  constexpr int kTaps = 2 * kHalfTaps;
  const auto frames = static_cast<std::int64_t>(held_.size() / 2);
  while (true) {
    const auto base = static_cast<std::int64_t>(position_);
    // The last tap reads frame base + kHalfTaps, which must already be held.
    if (base + kHalfTaps >= frames) break;
    const double frac = position_ - static_cast<double>(base);
    const double phase = frac * kPhases;
    const int p = static_cast<int>(phase);
    const float mix = static_cast<float>(phase - p);
    const float* row0 = &table_[static_cast<std::size_t>(p) * kTaps];
    const float* row1 = row0 + (p < kPhases ? kTaps : 0);
    const float* in = &held_[static_cast<std::size_t>(base - kHalfTaps + 1) * 2];
    float left = 0, right = 0;
    for (int k = 0; k < kTaps; ++k) {
      // A fraction of 0.3 is phase 76.8, so row 76 is blended 0.8 of the way to row 77.
      const float w = row0[k] + mix * (row1[k] - row0[k]);
      left += w * in[2 * k];
      right += w * in[2 * k + 1];
    }
    out.push_back(left);
    out.push_back(right);
    ++frames_out_;
    position_ += step_;
  }
  // Keep only the frames the next window can still reach.
  const std::int64_t first = static_cast<std::int64_t>(position_) - kHalfTaps + 1;
  if (first > 0) {
    // With a large step the position can lie beyond the held frames. Then all of them go, and the
    // rest of the distance stays in position_ for the next chunk.
    const std::int64_t drop = std::min<std::int64_t>(first, frames);
    held_.erase(held_.begin(), held_.begin() + drop * 2);
    position_ -= static_cast<double>(drop);
  }
}

}  // namespace host
