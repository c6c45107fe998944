// The resampler's inner loops: each output frame is a row of the filter's weights times a window
// of input frames, each channel on its own, made one frame at a time or, from an exact table
// in groups (ResampleGroups), a group of frames at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/audio/resampler_filter.h"

namespace host {

// Where the next output frame's window starts in the input, and its phase.
struct ResamplePosition {
  std::size_t first = 0;    // frame of the input under the row's first weight
  std::uint64_t phase = 0;  // 0 .. step().denominator - 1
  std::size_t row = 0;      // of an exact table: the row for `phase`
  std::size_t frame = 0;    // of a grouped table: the output frame's place in its cycle
};

// The loops are built for baseline x86-64 (SSE2) and, picked at run time where the processor
// has them, for AVX2 and (the grouped loop only) AVX-512. In one form (below) all add the same
// products in the same order, so they give the same bits; tests compare them. kBest: the widest
// there is.
enum class KernelPath { kBaseline, kWide, kWidest, kBest };
bool WideKernelAvailable();
bool WidestKernelAvailable();
// Where the filter has its table in groups, a group of output frames is made at a time from
// its columns; else, and when asked, one dot product per output frame. The two give the
// same filter, summed in different orders (a few last-place differences before rounding).
enum class KernelForm { kBest, kRowByRow };

// Makes up to `limit` output frames (interleaved stereo) from `frames` frames of input, its
// channels apart as floats in `left` and `right`, as long as their windows lie inside it, and
// advances `at` past them. Rounds to nearest and saturates to 16 bits.
std::size_t ResampleRun(const ResamplerFilter& filter, const float* left, const float* right,
                        std::size_t frames, ResamplePosition& at, std::size_t limit,
                        std::int16_t* out, KernelPath path = KernelPath::kBest,
                        KernelForm form = KernelForm::kBest);

// The input as the loop takes it: `frames` frames of interleaved stereo to floats, the left
// channel to `left` and the right to `right`.
void SamplesToChannels(const std::int16_t* samples, std::size_t frames, float* left, float* right);

}  // namespace host
