// The output stage's whole blocks on wider registers, chosen at run time where the processor
// has them: AVX (output_stage_avx.cpp) and AVX-512 (output_stage_avx512.cpp).
#pragma once

#include <cstdint>

#include "platform/gus/output_stage.h"
#include "platform/gus/voice_mixer.h"

namespace platform::gf1 {

bool OutputStageHasAvx();
bool OutputStageHasAvx512();

// The forms the stage runs in, each path built in all of them: with the low-pass, the coupling or
// both, from samples or from the mix. X(kLowpass, kCoupling, kFromMix) for each.
// clang-format off
#define KROL_OUTPUT_STAGE_FORMS(X) \
  X(true, true, false)             \
  X(true, false, false)            \
  X(false, true, false)            \
  X(true, true, true)              \
  X(true, false, true)             \
  X(false, true, true)
// clang-format on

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
