// A stretch of frames in which a voice moves at one step with fixed gains (no boundary, no
// ramp update inside): its interpolated points times the side gains added into the mix. The
// heart of the mixer, with one plain path and faster ones for the processor at hand, all giving
// the same integers.
#pragma once

#include <cstdint>

#include "platform/gus/voice_mixer.h"

namespace platform::gf1 {

enum class SteadyPath {
  kScalar,  // one frame at a time
  kSse2,    // four frames at a time, the points fetched one by one
  kAvx2,    // eight frames at a time, the points picked out of a 16-byte window by a shuffle
  kAvx512,  // sixteen frames at a time, four such windows
};

// Adds `frames` frames from `position` on, advancing by `delta` (the step, negated when the
// voice runs backward), and returns the position after them (not masked).
template <bool k16>
std::uint32_t RunSteady(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                        std::int32_t* mix, int frames, SideGains g);

// Sets every frame of `mix` to (left, right), the held voices' sum that the moving ones are
// then added to, in whole stores of up to eight frames: `mix` has room up to the next multiple
// of eight frames. The stores line up with the widest path's loads, so those take the values
// straight from them.
void FillMix(std::int32_t* mix, std::int32_t left, std::int32_t right, int frames);

// The same on a chosen path, for the tests that hold the paths to each other.
bool SteadyPathAvailable(SteadyPath path);
template <bool k16>
std::uint32_t RunSteadyOn(SteadyPath path, const std::uint8_t* dram, std::uint32_t position,
                          std::uint32_t delta, std::int32_t* mix, int frames, SideGains g);

// The paths themselves (steady_run*.cpp).
template <bool k16>
std::uint32_t RunSteadyScalar(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                              std::int32_t* mix, int frames, SideGains g);
template <bool k16>
std::uint32_t RunSteadySse2(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                            std::int32_t* mix, int frames, SideGains g);
// Does what it can as whole groups of eight frames whose points lie close enough together and
// away from the ends of memory, the rest on the SSE2 path. Only where the processor has AVX2.
template <bool k16>
std::uint32_t RunSteadyAvx2(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                            std::int32_t* mix, int frames, SideGains g);
// Whole groups of sixteen frames the same way, the rest on the AVX2 path. Only where the
// processor has AVX-512 (F and BW).
bool SteadyHasAvx512();
void FillMixAvx512(std::int32_t* mix, std::int32_t left, std::int32_t right, int frames);
template <bool k16>
std::uint32_t RunSteadyAvx512(const std::uint8_t* dram, std::uint32_t position, std::uint32_t delta,
                              std::int32_t* mix, int frames, SideGains g);

}  // namespace platform::gf1
