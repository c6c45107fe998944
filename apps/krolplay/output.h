// The card's output on its way out of krolplay: the level after the card and a fade at the
// end, a sink wrapper that delivers an exact number of frames, and a sink that streams to a
// pipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "host/audio/sink.h"
#include "platform/gus/audio_chunk.h"

namespace krolplay {

// Scales the frames of card chunks by the gain and, from `fadeStart` seconds of card output
// on, by a factor that falls linearly from 1 to 0 over `fadeLength` seconds (0: silent at
// once). Saturates at full scale.
class OutputStage {
 public:
  explicit OutputStage(double gainDb = 0);
  void FadeFrom(double start, double length) {
    start_ = start;
    length_ = length;
  }
  bool FadedOut() const { return time_ >= start_ + length_; }
  double time() const { return time_; }
  void Apply(platform::AudioChunk& chunk);

 private:
  double gain_;
  double start_ = std::numeric_limits<double>::infinity();
  double length_ = 0;
  double time_ = 0;
};

// Passes exactly `frames` frames to `target`: later frames are dropped, and Finish pads with
// silence when fewer came (and finishes the target).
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

// Writes to an open file descriptor (standard output): a WAV header whose sizes say "up to the
// end of the stream" and then the frames, or the bare frames. When the descriptor can seek
// (standard output sent to a file) Finish puts the real sizes into the header.
class StreamSink : public host::AudioSink {
 public:
  StreamSink(int fd, int rate, bool raw);
  int rate() const override { return rate_; }
  void Write(const std::int16_t* frames, std::size_t count) override;
  void Finish() override;
  std::uint64_t frames() const { return frames_; }

 private:
  void Put(const void* bytes, std::size_t size);

  int fd_;
  int rate_;
  bool raw_;
  off_t start_ = -1;  // where the header went, when the descriptor can go back there
  std::uint64_t frames_ = 0;
};

}  // namespace krolplay
