#include "platform/gus/voice_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gus/sample_point.h"
#include "platform/gus/steady_run.h"

namespace platform::gf1 {

namespace {

// Constant-power pan in Q15 (1.0 = 32768).
struct PanTable {
  std::array<std::int32_t, 16> left;
  std::array<std::int32_t, 16> right;
  PanTable() {
    for (int p = 0; p < 16; ++p) {
      left[p] = static_cast<std::int32_t>(std::lround(std::sqrt((15 - p) / 15.0) * 32768));
      right[p] = static_cast<std::int32_t>(std::lround(std::sqrt(p / 15.0) * 32768));
    }
  }
};

// Built before main, so the mixer reads it without a first-use check.
const PanTable kPan;

// Q20 volume x Q15 pan, halved: Q16 at half scale. Rounding a side gain to Q16 moves the
// voice's output by at most a quarter of an output step.
inline SideGains GainsFrom(std::uint16_t level, std::int32_t pan_left, std::int32_t pan_right) {
  const std::int64_t volume = VolumeGain(level);
  constexpr int kShift = 20 + 15 + 1 - 16;
  constexpr std::int64_t kHalf = std::int64_t{1} << (kShift - 1);
  return SideGains{static_cast<std::int32_t>((volume * pan_left + kHalf) >> kShift),
                   static_cast<std::int32_t>((volume * pan_right + kHalf) >> kShift)};
}

// GainsFor, inlined where the mixer takes it once a stretch.
inline SideGains GainsOf(const Voice& v) {
  return GainsFrom(v.volume, kPan.left[v.pan], kPan.right[v.pan]);
}

// One ramp update. Returns true when the ramp stopped.
bool RampUpdate(Voice& v) {
  const int increment = v.RampIncrement();
  const int start = v.ramp_start << 4;
  const int end = v.ramp_end << 4;
  const bool down = (v.ramp_control & kRampDown) != 0;
  const int level = down ? v.volume - increment : v.volume + increment;
  const bool reached = down ? level <= start : level >= end;
  if (!reached) {
    v.volume = static_cast<std::uint16_t>(level);
    return false;
  }
  if (v.ramp_control & kRampIrqEnable) v.ramp_control |= kRampIrqPending;
  if (!(v.ramp_control & kRampLoop)) {
    v.volume = static_cast<std::uint16_t>(down ? start : end);
    v.ramp_control |= kRampStopped;
    return true;
  }
  const int overshoot = down ? start - level : level - end;
  int next;
  if (v.ramp_control & kRampBidirectional) {
    v.ramp_control ^= kRampDown;
    next = down ? start + overshoot : end - overshoot;
  } else {
    next = down ? end - overshoot : start + overshoot;
  }
  v.volume = static_cast<std::uint16_t>(next < 0 ? 0 : (next > 0xFFF ? 0xFFF : next));
  return false;
}

// Frames with a running ramp; returns how many were done (fewer when the ramp stops). Between
// two updates the gains hold, so those stretches run as steady ones.
template <bool k16, bool kMoving>
int RunRamping(Voice& v, const std::uint8_t* dram, std::uint32_t& position, std::uint32_t delta,
               std::int32_t* mix, int frames) {
  const int interval = v.RampInterval();
  if (interval == 1) {  // an update every frame
    // Every frame ends on an update, so a later switch to a slower rate counts from zero.
    v.ramp_counter = 0;
    const std::int32_t pan_left = kPan.left[v.pan];
    const std::int32_t pan_right = kPan.right[v.pan];
    for (int i = 0; i < frames; ++i) {
      const SideGains g = GainsFrom(v.volume, pan_left, pan_right);
      const std::int32_t s = Point<k16>(dram, position);
      mix[2 * i] += Scale(s, g.left);
      mix[2 * i + 1] += Scale(s, g.right);
      if constexpr (kMoving) position += delta;
      if (RampUpdate(v)) return i + 1;
    }
    return frames;
  }
  int done = 0;
  while (done < frames) {
    const int until_update = v.ramp_counter >= interval ? 1 : interval - v.ramp_counter;
    const int stretch = std::min(frames - done, until_update);
    const SideGains g = GainsOf(v);
    if constexpr (kMoving) {
      position = RunSteady<k16>(dram, position, delta, mix + 2 * done, stretch, g);
    } else {
      const std::int32_t s = Point<k16>(dram, position);
      for (int i = done; i < done + stretch; ++i) {
        mix[2 * i] += Scale(s, g.left);
        mix[2 * i + 1] += Scale(s, g.right);
      }
    }
    done += stretch;
    v.ramp_counter = static_cast<std::uint16_t>(v.ramp_counter + stretch);
    if (v.ramp_counter >= interval) {
      v.ramp_counter = 0;
      if (RampUpdate(v)) return done;
    }
  }
  return frames;
}

bool Rollover(const Voice& v) {
  return !(v.control & kVoiceLoop) && (v.ramp_control & kRampRollover);
}

// The voice reached its boundary on the advance from `previous`.
void ApplyBoundary(Voice& v, std::uint32_t previous) {
  const std::int64_t step = v.Step();
  const std::int64_t start = v.start;
  const std::int64_t end = v.end;
  const bool loop = (v.control & kVoiceLoop) != 0;
  const bool bidirectional = (v.control & kVoiceBidirectional) != 0;
  std::int64_t next;
  if (!(v.control & kVoiceBackward)) {
    next = std::int64_t{previous} + step;
    const std::int64_t overshoot = next - end;
    if (loop && bidirectional) {
      v.control |= kVoiceBackward;
      next = end - overshoot;
    } else if (loop) {
      next = start + overshoot;
    } else if (!Rollover(v)) {
      v.control |= kVoiceStopped;
      next = end;
    }
  } else {
    next = std::int64_t{previous} - step;
    const std::int64_t overshoot = start - next;
    if (loop && bidirectional) {
      v.control &= static_cast<std::uint8_t>(~kVoiceBackward);
      next = start + overshoot;
    } else if (loop) {
      next = end - overshoot;
    } else if (!Rollover(v)) {
      v.control |= kVoiceStopped;
      next = start;
    }
  }
  if (v.control & kVoiceIrqEnable) v.control |= kVoiceIrqPending;
  v.position = static_cast<std::uint32_t>(next) & kPositionMask;
}

}  // namespace

SideGains GainsFor(const Voice& v) {
  return GainsOf(v);
}

HeldOutput HeldOutputOf(const Voice& v, const std::uint8_t* dram) {
  // Level 0 is silence whatever the point, which then need not be fetched.
  if (v.volume == 0) return HeldOutput{};
  const SideGains g = GainsFor(v);
  const std::int32_t s =
      (v.control & kVoice16Bit) ? Point<true>(dram, v.position) : Point<false>(dram, v.position);
  return HeldOutput{Scale(s, g.left), Scale(s, g.right)};
}

namespace {

// FramesToBoundary when it is at most `limit`, otherwise some count above `limit`: the
// division is left out where the boundary lies beyond.
std::uint64_t FramesToBoundaryWithin(const Voice& v, std::uint64_t limit) {
  const std::uint64_t step = v.Step();
  const bool forward = !(v.control & kVoiceBackward);
  std::int64_t distance;
  if (Rollover(v)) {
    distance = (forward ? v.end - v.position : v.position - v.start) & kPositionMask;
    if (distance == 0) distance = std::int64_t{1} << 29;
  } else {
    distance = forward ? std::int64_t{v.end} - v.position : std::int64_t{v.position} - v.start;
    if (distance <= 0) return 1;
  }
  if (step == 0) return kNever;
  // distance <= 2^29 and step < 2^15: a 32-bit division does.
  const auto d = static_cast<std::uint32_t>(distance);
  const auto s = static_cast<std::uint32_t>(step);
  if (d > limit * s) return kNever;  // more than `limit` steps away
  return (d - 1) / s + 1;
}

}  // namespace

std::uint64_t FramesToBoundary(const Voice& v) {
  return FramesToBoundaryWithin(v, std::uint64_t{1} << 29);  // as far as any distance goes
}

std::uint64_t FramesToRampLimit(const Voice& v) {
  if (!v.Ramping()) return kNever;
  const bool down = (v.ramp_control & kRampDown) != 0;
  const std::int64_t distance = down ? std::int64_t{v.volume} - (v.ramp_start << 4)
                                     : (v.ramp_end << 4) - std::int64_t{v.volume};
  const std::uint64_t increment = v.RampIncrement();
  std::uint64_t updates;
  if (distance <= 0) {
    updates = 1;
  } else if (increment == 0) {
    return kNever;
  } else {
    updates = (static_cast<std::uint64_t>(distance) + increment - 1) / increment;
  }
  const std::uint64_t interval = v.RampInterval();
  const std::uint64_t first = v.ramp_counter >= interval ? 1 : interval - v.ramp_counter;
  return first + (updates - 1) * interval;
}

bool MixVoice(Voice& v, const std::uint8_t* dram, std::int32_t* mix, int frames) {
  int done = 0;
  while (done < frames) {
    const bool moving = v.Running();
    const bool is16 = (v.control & kVoice16Bit) != 0;
    if (!moving && !v.Ramping()) {
      // Nothing changes until a register write: one constant for the rest of the block.
      const HeldOutput held = HeldOutputOf(v, dram);
      for (int i = done; i < frames; ++i) {
        mix[2 * i] += held.left;
        mix[2 * i + 1] += held.right;
      }
      return true;
    }
    int segment = frames - done;
    std::uint64_t to_boundary = kNever;
    if (moving) {
      to_boundary = FramesToBoundaryWithin(v, static_cast<std::uint64_t>(segment));
      if (to_boundary < static_cast<std::uint64_t>(segment))
        segment = static_cast<int>(to_boundary);
    }
    const std::uint32_t step = v.Step();
    const std::uint32_t delta = (v.control & kVoiceBackward) ? 0u - step : step;
    std::uint32_t position = v.position;
    std::int32_t* out = mix + 2 * done;
    int processed;
    if (!v.Ramping()) {
      const SideGains g = GainsOf(v);
      position = is16 ? RunSteady<true>(dram, position, delta, out, segment, g)
                      : RunSteady<false>(dram, position, delta, out, segment, g);
      processed = segment;
    } else if (moving) {
      processed = is16 ? RunRamping<true, true>(v, dram, position, delta, out, segment)
                       : RunRamping<false, true>(v, dram, position, delta, out, segment);
    } else {
      processed = is16 ? RunRamping<true, false>(v, dram, position, delta, out, segment)
                       : RunRamping<false, false>(v, dram, position, delta, out, segment);
    }
    done += processed;
    if (moving && static_cast<std::uint64_t>(processed) == to_boundary) {
      ApplyBoundary(v, (position - delta) & kPositionMask);
    } else {
      v.position = position & kPositionMask;
    }
  }
  return !v.Running() && !v.Ramping();
}

}  // namespace platform::gf1
