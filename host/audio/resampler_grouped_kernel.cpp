#include "host/audio/resampler_grouped_kernel.h"

#include <algorithm>
#include <cstring>

#include "host/audio/resampler_lanes.h"

namespace host {

namespace {

using namespace resampler_lanes;

constexpr std::size_t kLanes = ResampleGroups::kLanes;

// A block of a group's lanes (all sixteen with AVX-512, half with AVX2, a quarter with SSE2),
// each channel's sums for them.
template <typename V>
struct BlockSums {
  V left, right;
};

// Input frame t's weights for the lanes of a block whose columns start at `columns`.
template <typename V>
[[gnu::always_inline]] inline void Column(V& w, const float* columns, std::size_t t) {
  Load(w, columns + t * kLanes);
  // The column stays in a register for both channels: folded into both multiplies it would be
  // loaded twice, and loads are what these loops wait on.
  // GCC only: clang checks the operand against the caller's instruction set before inlining, and
  // refuses the wider registers in a function built for the baseline.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
  if constexpr (sizeof(V) == 64) {
    asm("" : "+v"(w));
  } else {
    asm("" : "+x"(w));
  }
#endif
}

// Adds input frames t_begin .. t_end - 1 of a group into the lanes of one block (the group's
// columns from the block's first lane on), frame t of the group being left[base + t] and
// right[base + t] (base taken modulo 2^64: when only a group's later lanes are made, its first
// frames may be gone). Each channel keeps two running sums, sum m taking the frames t with
// t % 2 == m, added up at the end as 0 + 1. A lane's column is zero outside its window, so
// every range covering the window gives the lane the same bits, whichever block width it is
// made in and whichever other lanes share the loop. kWhole: t_begin and t_end are even.
template <typename V, bool kWhole>
[[gnu::always_inline]] inline BlockSums<V> SumBlock(const float* columns, const float* left,
                                                    const float* right, std::size_t base,
                                                    std::size_t t_begin, std::size_t t_end) {
  V l[2] = {}, r[2] = {};
  const auto add = [&](std::size_t t, int m) __attribute__((always_inline)) {
    V w;
    Column(w, columns, t);
    l[m] += w * left[base + t];
    r[m] += w * right[base + t];
  };
  std::size_t t = t_begin;
  if (!kWhole && t < t_end && t % 2 != 0) add(t++, 1);
#pragma GCC unroll 4
  for (; t + 2 <= t_end; t += 2) add(t, 0), add(t + 1, 1);
  if (!kWhole && t < t_end) add(t, 0);
  return {l[0] + l[1], r[0] + r[1]};
}

// Two blocks of a whole group at once, `a` over input frames a_begin .. a_end - 1 and `b` (the
// later lanes) over b_begin .. b_end - 1, all even: where the ranges overlap, each input frame
// is taken once for both. The same sums as SumBlock gives each.
template <typename V>
[[gnu::always_inline]] inline void SumTwoBlocks(const float* a, const float* b, const float* left,
                                                const float* right, std::size_t base,
                                                std::size_t a_begin, std::size_t a_end,
                                                std::size_t b_begin, std::size_t b_end,
                                                BlockSums<V>& a_sums, BlockSums<V>& b_sums) {
  V la[2] = {}, ra[2] = {}, lb[2] = {}, rb[2] = {};
  const auto one = [&](const float* columns, V(&l)[2], V(&r)[2], std::size_t t, int m)
      __attribute__((always_inline)) {
    V w;
    Column(w, columns, t);
    l[m] += w * left[base + t];
    r[m] += w * right[base + t];
  };
  const auto both = [&](std::size_t t, int m) __attribute__((always_inline)) {
    V wa, wb;
    Column(wa, a, t), Column(wb, b, t);
    const float x = left[base + t], y = right[base + t];
    la[m] += wa * x, ra[m] += wa * y;
    lb[m] += wb * x, rb[m] += wb * y;
  };
  std::size_t t = a_begin;
  for (; t < std::min(a_end, b_begin); t += 2) one(a, la, ra, t, 0), one(a, la, ra, t + 1, 1);
#pragma GCC unroll 2
  for (t = b_begin; t < a_end; t += 2) both(t, 0), both(t + 1, 1);
  for (t = std::max(a_end, b_begin); t < b_end; t += 2) {
    one(b, lb, rb, t, 0), one(b, lb, rb, t + 1, 1);
  }
  a_sums = {la[0] + la[1], ra[0] + ra[1]};
  b_sums = {lb[0] + lb[1], rb[0] + rb[1]};
}

// Lanes 4q .. 4q + 3 of a block.
template <std::size_t kQuarter, typename V>
[[gnu::always_inline]] inline Lanes4 Four(const V& v) {
  constexpr int k = 4 * kQuarter;
  if constexpr (sizeof(V) == sizeof(Lanes4)) {
    return v;
  } else {
    return __builtin_shufflevector(v, v, k, k + 1, k + 2, k + 3);
  }
}

// A block's frames, interleaved.
template <typename V>
[[gnu::always_inline]] inline void StoreBlock(const BlockSums<V>& s, std::int16_t* out) {
  Store<4>({Four<0>(s.left), Four<0>(s.right)}, out);
  if constexpr (sizeof(V) >= sizeof(Lanes8)) {
    Store<4>({Four<1>(s.left), Four<1>(s.right)}, out + 8);
  }
  if constexpr (sizeof(V) == sizeof(Lanes16)) {
    Store<4>({Four<2>(s.left), Four<2>(s.right)}, out + 16);
    Store<4>({Four<3>(s.left), Four<3>(s.right)}, out + 24);
  }
}

// Whole groups while one is wanted and its columns lie inside the input, each block over the
// frames its lanes' windows reach; the first and last frames of a run, where that is not so,
// from the part of their group that is (the same sums, so the same bits).
template <typename V>
[[gnu::always_inline]] inline std::size_t GroupedLoop(const ResamplerFilter& filter,
                                                      const float* left, const float* right,
                                                      std::size_t frames, ResamplePosition& at,
                                                      std::size_t limit, std::int16_t* out) {
  constexpr std::size_t kBlock = sizeof(V) / sizeof(float);
  const ResampleGroups& groups = *filter.groups();
  const auto taps = static_cast<std::size_t>(filter.taps());
  const std::size_t width = groups.width();
  const std::size_t cycle = groups.cycle();
  std::size_t n = at.frame;
  std::size_t first = at.first;  // of output frame n's window
  std::size_t made = 0;
  for (;;) {
    const std::size_t group = n / kLanes;
    const std::size_t lane = n % kLanes;
    const float* const columns = groups.columns(group);
    // Input frames from lane 0's window to lane k's.
    const auto start = [&](std::size_t k) __attribute__((always_inline)) {
      return groups.lane_offset(group * kLanes + k) - groups.lane_offset(group * kLanes);
    };
    if (lane == 0 && made + kLanes <= limit && first + width <= frames) {
      // Block k's lanes reach input frames begin(k) .. end(k) - 1 (rounded out to even).
      const auto begin = [&](std::size_t k) { return start(k) / 2 * 2; };
      const auto end = [&](std::size_t k) { return (start(k + kBlock - 1) + taps + 1) / 2 * 2; };
      if constexpr (kBlock == kLanes) {
        StoreBlock(SumBlock<V, true>(columns, left, right, first, 0, end(0)), out + 2 * made);
      } else {
#pragma GCC unroll 2
        for (std::size_t k = 0; k < kLanes; k += 2 * kBlock) {
          BlockSums<V> a, b;
          SumTwoBlocks(columns + k, columns + k + kBlock, left, right, first, begin(k), end(k),
                       begin(k + kBlock), end(k + kBlock), a, b);
          StoreBlock(a, out + 2 * (made + k));
          StoreBlock(b, out + 2 * (made + k + kBlock));
        }
      }
      made += kLanes;
      first += groups.advance(group);
      n += kLanes;
      if (n == cycle) n = 0;
      continue;
    }
    // The group's lanes `lane` .. `end` - 1: as many as are wanted and whose windows fit.
    const std::size_t from = start(lane);
    std::size_t end = lane;
    while (end < kLanes && made + (end - lane) < limit &&
           first + start(end) - from + taps <= frames) {
      ++end;
    }
    if (end == lane) break;
    std::int16_t all[2 * kLanes];
    for (std::size_t k = lane / kBlock * kBlock; k < end; k += kBlock) {
      StoreBlock(
          SumBlock<V, false>(columns + k, left, right, first - from, from, start(end - 1) + taps),
          all + 2 * k);
    }
    std::memcpy(out + 2 * made, all + 2 * lane, 2 * sizeof(std::int16_t) * (end - lane));
    made += end - lane;
    if (end < kLanes) {
      first += start(end) - from;
      n += end - lane;
    } else {
      first += groups.advance(group) - from;
      n = (group + 1) * kLanes;
      if (n == cycle) n = 0;
    }
  }
  at.first = first;
  at.frame = n;
  at.row = n % filter.rows();
  at.phase = at.row * filter.step().numerator % filter.step().denominator;
  return made;
}

std::size_t BaselineRun(const ResamplerFilter& filter, const float* left, const float* right,
                        std::size_t frames, ResamplePosition& at, std::size_t limit,
                        std::int16_t* out) {
  return GroupedLoop<Lanes4>(filter, left, right, frames, at, limit, out);
}

#if defined(__x86_64__)
#define KROL_WIDE_KERNEL 1
// No FMA in either: a fused multiply-add would round differently from the baseline.
[[gnu::target("avx2")]] std::size_t WideRun(const ResamplerFilter& filter, const float* left,
                                            const float* right, std::size_t frames,
                                            ResamplePosition& at, std::size_t limit,
                                            std::int16_t* out) {
  return GroupedLoop<Lanes8>(filter, left, right, frames, at, limit, out);
}

[[gnu::target("avx512f")]] std::size_t WidestRun(const ResamplerFilter& filter, const float* left,
                                                 const float* right, std::size_t frames,
                                                 ResamplePosition& at, std::size_t limit,
                                                 std::int16_t* out) {
  return GroupedLoop<Lanes16>(filter, left, right, frames, at, limit, out);
}
#endif

}  // namespace

std::size_t GroupedRun(const ResamplerFilter& filter, const float* left, const float* right,
                       std::size_t frames, ResamplePosition& at, std::size_t limit,
                       std::int16_t* out, KernelPath path) {
#if defined(KROL_WIDE_KERNEL)
  if (path == KernelPath::kWidest && WidestKernelAvailable())
    return WidestRun(filter, left, right, frames, at, limit, out);
  if (path != KernelPath::kBaseline && WideKernelAvailable())
    return WideRun(filter, left, right, frames, at, limit, out);
#endif
  return BaselineRun(filter, left, right, frames, at, limit, out);
}

}  // namespace host
