// The resampler's filter: a Kaiser-windowed sinc laid out as a polyphase table, one row of
// weights per output phase, designed from the two rates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/audio/resampler_groups.h"

namespace host {

// Input frames per output frame as whole + numerator / denominator, exact for rates that are
// fractions with small denominators (every card rate 617,400 / N against any whole sink rate).
struct ResampleStep {
  std::uint64_t whole = 0;
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;
};
ResampleStep StepBetween(double in_rate, double out_rate);

struct FilterBands {
  double pass_edge = 0;  // Hz: flat up to here
  double stop_edge = 0;  // Hz: from here on at least kStopBandDb down
  double cutoff = 0;     // Hz: the sinc's, halfway between the two
};
FilterBands BandsFor(double in_rate, double out_rate);

class ResamplerFilter {
 public:
  // Kaiser's estimate of the attenuation to design for, a little above the 16-bit floor that
  // the measured stop band must clear (see resampler_test.cpp).
  static constexpr double kStopBandDb = 100;
  // Largest exact table, in weights (1 MB: the card's rates against 44,100 or 48,000 Hz need
  // at most 2,560 rows of 68). A step with more phases than fit gets kInterpolatedRows rows
  // and each output frame is interpolated linearly between the two rows around its phase, at
  // twice the cost: 44,100 -> 47,993 measures images at -100.4 dB that way, the same as with
  // an exact table.
  static constexpr std::size_t kMaxExactWeights = std::size_t{1} << 18;
  static constexpr int kInterpolatedRows = 1'024;

  ResamplerFilter(double in_rate, double out_rate);

  const ResampleStep& step() const { return step_; }
  const FilterBands& bands() const { return bands_; }
  // Weights a row, a multiple of 4.
  int taps() const { return taps_; }
  // Exact: one row per phase (step().denominator rows), kept in the order the output visits
  // them from phase 0, so that the loop reads the table front to back: row s is for phase
  // s x step().numerator mod step().denominator. Interpolated: rows for kInterpolatedRows
  // evenly spaced phases, plus one for the next input frame.
  bool interpolated() const { return interpolated_; }
  // Row `r`: taps() weights for the window of input frames that starts taps / 2 - 1 frames
  // before the output's position.
  // Exact tables go on for kRunOn rows past the last, repeating the first ones, so that any
  // four rows in a row lie one after the other.
  static constexpr std::size_t kRunOn = 3;
  const float* row(std::size_t r) const { return table_.data() + first_ + r * stride_; }
  std::size_t rows() const { return rows_; }
  // Exact tables: the input frames from row 0's window to row r's, for r up to
  // rows() + kRunOn (from phase 0, step() at a time).
  const std::uint64_t* offsets() const { return offsets_.data(); }
  // Floats from one row to the next: taps() rounded up to 8, every row starting on a 32-byte
  // boundary, so that no load of eight weights straddles two cache lines.
  std::size_t stride() const { return stride_; }
  // The exact table in groups of consecutive rows, where they fit (else null).
  const ResampleGroups* groups() const { return groups_.get(); }

 private:
  ResampleStep step_;
  FilterBands bands_;
  int taps_ = 0;
  bool interpolated_ = false;
  std::size_t rows_ = 0;
  std::size_t stride_ = 0;
  std::vector<float> table_;
  std::size_t first_ = 0;  // of row 0 in table_, on a 32-byte boundary
  std::vector<std::uint64_t> offsets_;
  std::unique_ptr<const ResampleGroups> groups_;
};

// Filters are shared between resamplers for the same rates: the card's rate changes with its
// voice count and each change builds a resampler, which should not redesign a table each time.
std::shared_ptr<const ResamplerFilter> FilterFor(double in_rate, double out_rate);

}  // namespace host
