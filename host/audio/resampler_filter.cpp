#include "host/audio/resampler_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <tuple>

namespace host {

namespace {

// Above this, nobody hears what a filter lets through.
constexpr double kAudibleLimit = 20'000;
// Of the lower rate's Nyquist band, kept flat.
constexpr double kPassFraction = 0.9;

struct Fraction {
  std::uint64_t numerator;
  std::uint64_t denominator;
};

// `rate` as a fraction with a denominator up to 1,024, if it is one (617,400 / N is).
std::optional<Fraction> AsFraction(double rate) {
  for (std::uint64_t d = 1; d <= 1'024; ++d) {
    const double n = rate * static_cast<double>(d);
    if (std::abs(n - std::round(n)) < 1e-9 * n)
      return Fraction{static_cast<std::uint64_t>(std::llround(n)), d};
  }
  return std::nullopt;
}

// Modified Bessel function of the first kind, order 0, by its power series in q = x^2 / 4
// (sum of q^k / k!^2), Horner's way, for four arguments at once (four independent chains of
// multiply-adds keep the processor busy; one alone waits on each step). 30 terms are exact
// in doubles for x up to 12 (the window's shape parameter here is about 10).
void BesselI0(const double (&x)[4], double (&i0)[4]) {
  constexpr int kTerms = 30;
  static const auto coefficients = [] {
    std::array<double, kTerms> c{};
    c[0] = 1;
    for (int k = 1; k < kTerms; ++k) c[k] = c[k - 1] / (static_cast<double>(k) * k);
    return c;
  }();
  double q[4];
  for (int l = 0; l < 4; ++l) q[l] = x[l] * x[l] / 4, i0[l] = coefficients[kTerms - 1];
  for (int k = kTerms - 2; k >= 0; --k) {
    for (int l = 0; l < 4; ++l) i0[l] = i0[l] * q[l] + coefficients[k];
  }
}

}  // namespace

ResampleStep StepBetween(double in_rate, double out_rate) {
  std::uint64_t a = 0, b = 0;
  const std::optional<Fraction> in = AsFraction(in_rate), out = AsFraction(out_rate);
  if (in && out) {
    a = in->numerator * out->denominator;
    b = in->denominator * out->numerator;
  } else {
    // No small fraction: 2^32 phases keep the drift far under a frame an hour.
    b = std::uint64_t{1} << 32;
    a = static_cast<std::uint64_t>(std::llround(in_rate / out_rate * static_cast<double>(b)));
  }
  const std::uint64_t g = std::gcd(a, b);
  a /= g;
  b /= g;
  return ResampleStep{a / b, a % b, b};
}

// The pass band runs to P = min(20 kHz, 0.45 x the lower rate). Everything spurious that comes
// from it (images of the input's spectrum going up, folds of what lies above the output's
// Nyquist frequency going down or going up) is kept at least kStopBandDb down wherever it
// lands below B = max(P, min(20 kHz, out / 2)): in the pass band, or where it would be heard.
// Only what comes from the transition band itself (the input's top 10 %) may land there
// attenuated less. So:
// - Folds: what lies at f > out / 2 in the filtered signal lands at out - f, below B for
//   f > out - B. The stop band starts there at the latest.
// - Images: going up, the first image of input frequency f is at in - f, where it lands
//   unfolded if it is under out / 2. Those of the pass band lie from in - P on; if that is
//   below B (a card at 32 voices runs at 19,293.75 Hz, whose images from 10.6 kHz up would be
//   plainly heard), the stop band starts at in - P. Above B they are inaudible where they land
//   and only their folds matter: for 44,100 -> 48,000 that makes the transition band
//   19,845..28,000 Hz instead of 19,845..24,255 Hz, and half the taps.
// - Never past the input rate, where the sinc would reach its own first image.
FilterBands BandsFor(double in_rate, double out_rate) {
  FilterBands b;
  b.pass_edge = std::min(kAudibleLimit, kPassFraction / 2 * std::min(in_rate, out_rate));
  const double kept = std::max(b.pass_edge, std::min(kAudibleLimit, out_rate / 2));
  const double folds = out_rate - kept;
  const double images = in_rate - b.pass_edge;
  b.stop_edge = std::min(images < kept ? std::min(folds, images) : folds, in_rate);
  b.cutoff = (b.pass_edge + b.stop_edge) / 2;
  return b;
}

ResamplerFilter::ResamplerFilter(double in_rate, double out_rate)
    : step_(StepBetween(in_rate, out_rate)), bands_(BandsFor(in_rate, out_rate)) {
  // Kaiser's estimates: the window's span in input frames for the attenuation over the
  // transition band, and its shape parameter.
  const double width = 2 * std::numbers::pi * (bands_.stop_edge - bands_.pass_edge) / in_rate;
  const double span = (kStopBandDb - 7.95) / (2.285 * width);
  taps_ = std::max(4, 4 * static_cast<int>(std::ceil(span / 4)));
  const double beta = 0.1102 * (kStopBandDb - 8.7);

  interpolated_ = step_.denominator * static_cast<std::uint64_t>(taps_) > kMaxExactWeights;
  rows_ = interpolated_ ? kInterpolatedRows + 1 : static_cast<std::size_t>(step_.denominator);
  const double phases = interpolated_ ? kInterpolatedRows : static_cast<double>(step_.denominator);
  stride_ = (static_cast<std::size_t>(taps_) + 7) / 8 * 8;
  constexpr std::size_t kAlign = 32 / sizeof(float);
  const std::size_t run_on = interpolated_ ? 0 : kRunOn;
  table_.assign((rows_ + run_on) * stride_ + kAlign, 0.0f);
  const auto misplaced = reinterpret_cast<std::uintptr_t>(table_.data()) % 32 / sizeof(float);
  first_ = misplaced ? kAlign - misplaced : 0;
  float* const first_row = table_.data() + first_;

  // Every weight sits at x = m / phases input frames from the output's position, for a whole
  // m within the window's half-span: the sinc and the window are worked out once per |m|.
  const double scale = 2 * bands_.cutoff / in_rate;  // the cutoff over the input's Nyquist
  const auto half = static_cast<std::uint64_t>(taps_ / 2);
  const auto q = static_cast<std::uint64_t>(phases);
  std::vector<double> at(half * q + 1);
  double arguments[4] = {beta, 0, 0, 0}, values[4];
  BesselI0(arguments, values);
  const double window_norm = values[0];
  for (std::uint64_t m = 0; m < at.size(); m += 4) {
    for (std::uint64_t l = 0; l < 4; ++l) {
      const double edge = static_cast<double>(m + l) / phases / static_cast<double>(half);
      arguments[l] = edge >= 1 ? 0 : beta * std::sqrt(1 - edge * edge);
    }
    BesselI0(arguments, values);
    for (std::uint64_t l = 0; l < 4 && m + l < at.size(); ++l) {
      const double edge = static_cast<double>(m + l) / phases / static_cast<double>(half);
      const double arg = std::numbers::pi * scale * static_cast<double>(m + l) / phases;
      const double sinc = m + l == 0 ? 1 : std::sin(arg) / arg;
      at[m + l] = edge >= 1 ? 0 : scale * sinc * values[l] / window_norm;
    }
  }
  std::vector<double> weights(static_cast<std::size_t>(taps_));
  std::uint64_t visited = 0;  // the phase of row r, exact tables
  for (std::size_t r = 0; r < rows_; ++r) {
    const std::uint64_t phase = interpolated_ ? r : visited;
    visited = (visited + step_.numerator) % step_.denominator;
    double sum = 0;
    for (std::uint64_t j = 0; j < static_cast<std::uint64_t>(taps_); ++j) {
      // x = j - (half - 1) - phase / phases, in steps of 1 / phases.
      const std::uint64_t ahead = j * q, behind = (half - 1) * q + phase;
      weights[j] = at[ahead >= behind ? ahead - behind : behind - ahead];
      sum += weights[j];
    }
    // Each row sums to one: no phase is louder than another, a constant stays constant.
    float* out = first_row + r * stride_;
    for (std::size_t j = 0; j < weights.size(); ++j) out[j] = static_cast<float>(weights[j] / sum);
  }
  if (interpolated_) return;
  for (std::size_t r = rows_; r < rows_ + run_on; ++r) {
    const float* from = first_row + r % rows_ * stride_;
    std::copy(from, from + stride_, first_row + r * stride_);
  }
  offsets_.resize(rows_ + run_on + 1);
  for (std::size_t r = 0; r < offsets_.size(); ++r) {
    offsets_[r] = r * step_.whole + r * step_.numerator / step_.denominator;
  }
  groups_ = ResampleGroups::Build(*this);
}

std::shared_ptr<const ResamplerFilter> FilterFor(double in_rate, double out_rate) {
  static std::mutex mutex;
  static std::map<std::tuple<double, double>, std::shared_ptr<const ResamplerFilter>> filters;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = filters.find({in_rate, out_rate});
  if (found != filters.end()) return found->second;
  // A run with a sink at one rate sees at most the card's 19 rates; bound it anyway.
  if (filters.size() >= 64) filters.clear();
  auto filter = std::make_shared<const ResamplerFilter>(in_rate, out_rate);
  filters.emplace(std::make_tuple(in_rate, out_rate), filter);
  return filter;
}

}  // namespace host
