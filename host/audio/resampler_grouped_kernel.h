// The resampler's loop for a filter whose table is in groups (ResampleGroups): a group of
// output frames at a time, one input frame multiplied into all of them at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/audio/resampler_filter.h"
#include "host/audio/resampler_kernel.h"

namespace host {

// As ResampleRun, for a filter with groups(); `path` is kBaseline, kWide or kWidest (the
// widest of those the processor has serves when it lacks the one asked for).
std::size_t GroupedRun(const ResamplerFilter& filter, const float* left, const float* right,
                       std::size_t frames, ResamplePosition& at, std::size_t limit,
                       std::int16_t* out, KernelPath path);

}  // namespace host
