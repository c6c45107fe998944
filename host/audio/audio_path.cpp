#include "host/audio/audio_path.h"

namespace host {

void AudioPath::Push(const platform::AudioChunk& chunk) {
  if (finished_ || chunk.frames() == 0) return;
  if (resampler_ == nullptr || resampler_->in_rate() != chunk.rate) {
    // A new rate: let the old conversion run out first, so nothing is lost or reordered.
    if (resampler_ != nullptr) resampler_->Flush(out_);
    resampler_ = std::make_unique<Resampler>(chunk.rate, sink_.rate());
  }
  if (resampler_->PassesThrough()) {
    // Straight to the sink, without a copy on the way (after what a previous rate left).
    Emit();
    sink_.Write(chunk.samples.data(), chunk.frames());
    frames_written_ += chunk.frames();
    return;
  }
  resampler_->Process(chunk.samples.data(), chunk.frames(), out_);
  Emit();
}

void AudioPath::Finish() {
  if (finished_) return;
  finished_ = true;
  if (resampler_ != nullptr) resampler_->Flush(out_);
  Emit();
  sink_.Finish();
}

void AudioPath::Emit() {
  const std::size_t frames = out_.size() / 2;
  if (frames > 0) sink_.Write(out_.data(), frames);
  frames_written_ += frames;
  out_.clear();
}

}  // namespace host
