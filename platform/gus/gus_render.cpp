// The mixer: all active voices summed frame by frame as the virtual clock passes.
#include <algorithm>

#include "platform/gus/frame_clock.h"
#include "platform/gus/gus.h"
#include "platform/gus/steady_run.h"
#include "platform/gus/voice_mixer.h"

namespace platform {

using namespace gf1;

void Gus::DrainOutput(std::vector<AudioChunk>& out) {
  RenderTo(machine_.Now());
  for (AudioChunk& chunk : pending_) out.push_back(std::move(chunk));
  pending_.clear();
  pending_frames_ = 0;
}

VirtualTime Gus::TimeAfterFrames(std::uint64_t frames) {
  RenderTo(machine_.Now());
  return TimeOfSlot(slot_ + frames * static_cast<std::uint64_t>(active_voices_));
}

void Gus::RenderFrames(VirtualTime now) {
  const std::uint64_t voices = static_cast<std::uint64_t>(active_voices_);
  std::uint64_t frames = (SlotsAt(now) - slot_) / voices;
  slot_ += frames * voices;
  const bool rendered = frames > 0;
  while (frames > 0) {
    const int block = static_cast<int>(std::min<std::uint64_t>(frames, kBlockFrames));
    MixBlock(block);
    frames -= static_cast<std::uint64_t>(block);
  }
  if (rendered && irq_enabled_voices_ != 0) CollectPendingVoices();
  next_frame_time_ = TimeOfSlot(slot_ + voices);
}

void Gus::CollectHeldVoices() {
  for (std::uint32_t rest = held_dirty_; rest != 0; rest &= rest - 1) {
    const int i = __builtin_ctz(rest);
    const Voice& v = voices_[i];
    const std::uint32_t bit = 1u << i;
    HeldOutput share{};  // inactive voices and moving ones add nothing here
    mixed_voices_ &= ~bit;
    if (i < active_voices_) {
      if (v.Running() || v.Ramping()) {
        mixed_voices_ |= bit;
      } else {
        share = HeldOutputOf(v, dram_.data());
      }
    }
    // Whole numbers: taking one share out and the next in gives the sum made afresh.
    held_left_ += share.left - held_share_[i].left;
    held_right_ += share.right - held_share_[i].right;
    held_share_[i] = share;
  }
  held_dirty_ = 0;
}

void Gus::MixBlock(int frames) {
  const bool running = (reset_ & 0x01) != 0;
  if (running) {
    if (held_dirty_ != 0) CollectHeldVoices();
    FillBlock(held_left_, held_right_, frames);
    for (std::uint32_t rest = mixed_voices_; rest != 0; rest &= rest - 1) {
      // A voice that comes to rest joins the held ones from the next block on.
      const int i = __builtin_ctz(rest);
      if (MixVoice(voices_[i], dram_.data(), mix_.data(), frames)) held_dirty_ |= 1u << i;
    }
  }
  frames_rendered_ += static_cast<std::uint64_t>(frames);

  std::int16_t* out = out_.data();  // frames nobody keeps still run through the filter
  if (keep_output_ && pending_frames_ + static_cast<std::size_t>(frames) <= kMaxPendingFrames) {
    if (pending_.empty() || pending_.back().active_voices != active_voices_) {
      pending_.push_back(AudioChunk{OutputRate(), active_voices_, {}});
      pending_.back().samples.reserve(2 * 4096);
    }
    std::vector<std::int16_t>& samples = pending_.back().samples;
    const std::size_t at = samples.size();
    samples.resize(at + 2 * static_cast<std::size_t>(frames));
    out = samples.data() + at;
    pending_frames_ += static_cast<std::size_t>(frames);
  } else if (keep_output_) {
    dropped_frames_ += static_cast<std::uint64_t>(frames);
  }

  // Silent while held in reset, with the DAC off, or with the line output switched off.
  const bool audible = running && (reset_ & 0x02) && !(mix_control_ & 0x02);
  if (audible) {
    output_stage_.ProcessMix(mix_.data(), out, frames);
  } else {
    std::fill_n(out, 2 * frames, std::int16_t{0});
    output_stage_.Process(out, frames);
  }
}

void Gus::FillBlock(std::int32_t left, std::int32_t right, int frames) {
  // The buffer has room for a whole block, a multiple of eight frames.
  static_assert(kBlockFrames % 8 == 0);
  FillMix(mix_.data(), left, right, frames);
}

void Gus::RescheduleVoiceIrq() {
  // Voice interrupts come from inside the mixer; to raise them on their frame the card wakes up
  // at the next frame that can set one.
  std::uint64_t frames = kNever;
  const std::uint32_t serviced = active_voices_ >= 32 ? ~0u : (1u << active_voices_) - 1;
  if ((reset_ & 0x05) == 0x05) {
    for (std::uint32_t rest = irq_enabled_voices_ & serviced; rest != 0; rest &= rest - 1) {
      const Voice& v = voices_[__builtin_ctz(rest)];
      if ((v.control & kVoiceIrqEnable) && v.Running()) {
        frames = std::min(frames, FramesToBoundary(v));
      }
      if ((v.ramp_control & kRampIrqEnable) && v.Ramping()) {
        frames = std::min(frames, FramesToRampLimit(v));
      }
    }
  }
  if (frames == kNever) {
    if (machine_.IsScheduled(voice_irq_event_)) machine_.Cancel(voice_irq_event_);
    voice_irq_armed_ = false;
    return;
  }
  const VirtualTime at = TimeOfSlot(slot_ + frames * static_cast<std::uint64_t>(active_voices_));
  machine_.Schedule(voice_irq_event_, at);
  voice_irq_armed_ = true;
}

}  // namespace platform
