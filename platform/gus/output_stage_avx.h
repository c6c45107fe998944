// The output stage's whole blocks on 256-bit registers (output_stage_avx.cpp), chosen at run
// time where the processor has AVX.
#pragma once

#include <cstdint>

#include "platform/gus/output_stage.h"

namespace platform::gf1 {

bool OutputStageHasAvx();

// Filters the whole blocks at the start of `samples` and returns how many frames that was; the
// state carries over as on the other path, bit for bit.
template <bool kLowpass, bool kCoupling>
int RunOutputBlocksAvx(const OutputBlockWeights& weights, OutputState& state, std::int16_t* samples,
                       int frames);

}  // namespace platform::gf1
