// The mixer: all active voices summed frame by frame as the virtual clock passes.
#include <algorithm>

#include "platform/gus/frame_clock.h"
#include "platform/gus/gus.h"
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

void Gus::RenderTo(VirtualTime now) {
  if (now < next_frame_time_) return;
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

void Gus::MixBlock(int frames) {
  std::fill_n(mix_.begin(), 2 * frames, 0);
  std::fill_n(hold_.begin(), 2 * frames, 0);
  const bool running = (reset_ & 0x01) != 0;
  if (running) {
    for (int i = 0; i < active_voices_; ++i) {
      MixVoice(voices_[i], dram_.data(), mix_.data(), hold_.data(), frames);
    }
  }
  frames_rendered_ += static_cast<std::uint64_t>(frames);

  std::int16_t* out = nullptr;
  if (keep_output_ && pending_frames_ + static_cast<std::size_t>(frames) <= kMaxPendingFrames) {
    if (pending_.empty() || pending_.back().active_voices != active_voices_) {
      pending_.push_back(AudioChunk{OutputRate(), active_voices_, {}});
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
  std::int32_t hold_left = 0;
  std::int32_t hold_right = 0;
  for (int i = 0; i < frames; ++i) {
    hold_left += hold_[2 * i];
    hold_right += hold_[2 * i + 1];
    std::int32_t left = 0;
    std::int32_t right = 0;
    if (audible) {
      left = std::clamp((mix_[2 * i] + hold_left) >> kMixFractionBits, -32768, 32767);
      right = std::clamp((mix_[2 * i + 1] + hold_right) >> kMixFractionBits, -32768, 32767);
    }
    if (config_.analog_lowpass) {
      left = filter_.Process(0, left);
      right = filter_.Process(1, right);
    }
    if (out != nullptr) {
      out[2 * i] = static_cast<std::int16_t>(left);
      out[2 * i + 1] = static_cast<std::int16_t>(right);
    }
  }
}

void Gus::ScheduleVoiceIrq() {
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
    return;
  }
  const VirtualTime at = TimeOfSlot(slot_ + frames * static_cast<std::uint64_t>(active_voices_));
  machine_.Schedule(voice_irq_event_, at);
}

}  // namespace platform
