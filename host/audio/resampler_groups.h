// An exact filter table turned on its side for sixteen output frames at a time: for a group of
// sixteen consecutive rows, one column of sixteen weights per input frame of the group's span,
// so that the loop multiplies one input frame into all of its output frames at once and never
// sums across lanes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class ResamplerFilter;

class ResampleGroups {
 public:
  // Output frames a group makes: one vector of sixteen lanes with AVX-512, two of eight with
  // AVX2, four of four in the baseline build.
  static constexpr std::size_t kLanes = 16;
  // Largest grouped table, in weights (1 MiB, the exact table's own cap). When the rows are
  // not a multiple of kLanes the groups only repeat after lcm(rows, kLanes) rows, up to sixteen
  // times the exact table; past this, the row-by-row loop serves.
  static constexpr std::size_t kMaxWeights = std::size_t{1} << 18;

  // The filter's exact table in groups, or null when it is interpolated or over kMaxWeights.
  static std::unique_ptr<const ResampleGroups> Build(const ResamplerFilter& filter);

  // Groups before the pattern of rows repeats; output frame n (counted from the frame on row
  // 0) is lane n % kLanes of group n / kLanes, modulo cycle().
  std::size_t count() const { return count_; }
  std::size_t cycle() const { return count_ * kLanes; }
  // Input frames each group's columns cover from its lane 0's window on: the taps, plus the
  // widest spread of a group's windows, rounded up to even (the loop takes frames in pairs).
  std::size_t width() const { return width_; }
  // Group g's columns: width() x kLanes weights, input frame t's for lane k at t * kLanes + k,
  // zero outside lane k's window; on a 32-byte boundary.
  const float* columns(std::size_t g) const { return table_.data() + first_ + g * width_ * kLanes; }
  // Input frames from the window of lane 0 of n's group to the window of output frame n.
  std::size_t lane_offset(std::size_t n) const { return lane_offsets_[n]; }
  // Input frames from group g's lane 0 window to the next group's.
  std::size_t advance(std::size_t g) const { return advances_[g]; }

 private:
  ResampleGroups() = default;

  std::size_t count_ = 0;
  std::size_t width_ = 0;
  std::vector<float> table_;
  std::size_t first_ = 0;  // of group 0 in table_, on a 32-byte boundary
  std::vector<std::uint32_t> lane_offsets_;
  std::vector<std::uint32_t> advances_;
};

}  // namespace host
