/*
 * Transposes an exact filter table so that one input frame meets sixteen output frames' weights at
 * once. A first pass over the groups finds the widest spread of windows, which fixes the column
 * count and the size check. A second pass then scatters each row into its lane, shifted by its
 * window's offset.
 */
#include "host/audio/resampler_groups.h"

#include <algorithm>
#include <numeric>

#include "host/audio/resampler_filter.h"

namespace host {

std::unique_ptr<const ResampleGroups> ResampleGroups::Build(const ResamplerFilter& filter) {
  if (filter.interpolated()) return nullptr;
  const ResampleStep& step = filter.step();
  const std::size_t rows = filter.rows();
  const auto taps = static_cast<std::size_t>(filter.taps());
  // This makes the cycle lcm(rows, kLanes): 160 rows give 10 groups, 147 rows give 147 groups
  // (2352 frames).
  const std::size_t count = rows / std::gcd(rows, kLanes);
  const std::size_t cycle = count * kLanes;
  // Input frames from output frame 0's window to output frame n's.
  const auto window = [&](std::size_t n) {
    return n * step.whole + n * step.numerator / step.denominator;
  };
  std::size_t spread = 0;
  for (std::size_t g = 0; g < count; ++g) {
    spread = std::max(spread, window(g * kLanes + kLanes - 1) - window(g * kLanes));
  }
  // Rounded up to even: 36 taps and a spread of 13 make 50.
  const std::size_t width = (taps + spread + 1) / 2 * 2;
  if (count * width * kLanes > kMaxWeights) return nullptr;

  std::unique_ptr<ResampleGroups> groups(new ResampleGroups);
  groups->count_ = count;
  groups->width_ = width;
  constexpr std::size_t kAlign = 32 / sizeof(float);
  groups->table_.assign(count * width * kLanes + kAlign, 0.0f);
  const auto misplaced =
      reinterpret_cast<std::uintptr_t>(groups->table_.data()) % 32 / sizeof(float);
  // The kAlign spare floats leave room for this shift: data 16 bytes past a boundary gives
  // misplaced 4, first_ 4. Resizing table_ later could break the alignment.
  groups->first_ = misplaced ? kAlign - misplaced : 0;
  groups->lane_offsets_.resize(cycle);
  groups->advances_.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t start = window(g * kLanes);
    groups->advances_[g] = static_cast<std::uint32_t>(window(g * kLanes + kLanes) - start);
    float* const columns = groups->table_.data() + groups->first_ + g * width * kLanes;
    for (std::size_t k = 0; k < kLanes; ++k) {
      const std::size_t n = g * kLanes + k;
      const std::size_t offset = window(n) - start;
      groups->lane_offsets_[n] = static_cast<std::uint32_t>(offset);
      // Rows are kept in the order the output visits them, from output frame 0 on.
      const float* const weights = filter.row(n % rows);
      // offset is at most spread, so offset + j stays below width; untouched weights keep the
      // zeros from assign.
      for (std::size_t j = 0; j < taps; ++j) columns[(offset + j) * kLanes + k] = weights[j];
    }
  }
  return groups;
}

}  // namespace host
