// The card's output on its way to a sink: chunks at the card's rate (which changes with its
// active voice count) are resampled to the sink's rate and written out in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/audio/resampler.h"
#include "host/audio/sink.h"
#include "platform/gus/audio_chunk.h"

namespace host {

class AudioPath {
 public:
  explicit AudioPath(AudioSink& sink) : sink_(sink) {}

  AudioSink& sink() { return sink_; }
  void Push(const platform::AudioChunk& chunk);
  void Push(const std::vector<platform::AudioChunk>& chunks) {
    for (const platform::AudioChunk& c : chunks) Push(c);
  }
  // Writes out what the resampler still holds and finishes the sink.
  void Finish();
  // Frames handed to the sink so far.
  std::uint64_t FramesWritten() const { return frames_written_; }

 private:
  void Emit();

  AudioSink& sink_;
  std::unique_ptr<Resampler> resampler_;
  std::vector<std::int16_t> out_;
  std::uint64_t frames_written_ = 0;
  bool finished_ = false;
};

}  // namespace host
