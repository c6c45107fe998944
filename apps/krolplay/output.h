// The card's output on its way out of krolplay: an optional fade at the end, and a sink
// wrapper that delivers an exact number of frames.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio/sink.h"
#include "platform/gus/audio_chunk.h"

namespace krolplay {

// Scales the frames of card chunks by a gain that falls linearly from 1 to 0 between
// `fadeStart` and `fadeStart + fadeLength` seconds of card output.
class Fade {
 public:
  Fade(double fadeStart, double fadeLength) : start_(fadeStart), length_(fadeLength) {}
  void Apply(platform::AudioChunk& chunk);

 private:
  double start_;
  double length_;
  double time_ = 0;
};

// Passes exactly `frames` frames to `target`: later frames are dropped, and Finish pads with
// silence when fewer came.
class ExactLengthSink : public host::AudioSink {
 public:
  ExactLengthSink(host::AudioSink& target, std::uint64_t frames)
      : target_(target), remaining_(frames) {}
  int rate() const override { return target_.rate(); }
  void Write(const std::int16_t* frames, std::size_t count) override;
  void Finish() override;

 private:
  host::AudioSink& target_;
  std::uint64_t remaining_;
};

}  // namespace krolplay
