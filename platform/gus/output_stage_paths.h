// The output stage's whole blocks on wider registers, chosen at run time where the processor
// has them: AVX (output_stage_avx.cpp) and AVX-512 (output_stage_avx512.cpp).
#pragma once

#include <cstdint>

#include "platform/gus/output_stage.h"
#include "platform/gus/voice_mixer.h"

namespace platform::gf1 {

bool OutputStageHasAvx();
bool OutputStageHasAvx512();

// Each filters the whole blocks at the start of `samples` and returns how many frames that
// was; the state carries over as on the one-frame-a-register path, bit for bit. With kFromMix
// the input comes from `mix` instead, in mix units, each value taken to whole steps and
// saturated to 16 bits first.
template <bool kLowpass, bool kCoupling, bool kFromMix>
int RunOutputBlocksAvx(const OutputBlockWeights& weights, OutputState& state,
                       const std::int32_t* mix, std::int16_t* samples, int frames);
template <bool kLowpass, bool kCoupling, bool kFromMix>
int RunOutputBlocksAvx512(const OutputBlockWeights& weights, OutputState& state,
                          const std::int32_t* mix, std::int16_t* samples, int frames);

}  // namespace platform::gf1
