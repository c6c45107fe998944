// Keeps everything written, for tests and tools.
#pragma once

#include <vector>

#include "host/audio/sink.h"

namespace host {

// Appends each write to one growing vector of interleaved samples; Finish only sets a flag, so a
// later Write still adds to it.
class MemorySink : public AudioSink {
 public:
  explicit MemorySink(int rate) : rate_(rate) {}

  int rate() const override { return rate_; }
  void Write(const std::int16_t* frames, std::size_t count) override {
    // A frame is two samples: 3 frames append 6 values.
    samples_.insert(samples_.end(), frames, frames + 2 * count);
  }
  void Finish() override { finished_ = true; }

  const std::vector<std::int16_t>& samples() const { return samples_; }
  std::size_t frames() const { return samples_.size() / 2; }
  bool finished() const { return finished_; }

 private:
  int rate_;
  std::vector<std::int16_t> samples_;
  bool finished_ = false;
};

}  // namespace host
