// Where the card's sound goes once it is at the output rate: 16-bit stereo frames, interleaved
// left, right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Frames a second this sink takes.
  virtual int rate() const = 0;
  virtual void Write(const std::int16_t* frames, std::size_t count) = 0;
  // No more frames will come.
  virtual void Finish() {}
};

}  // namespace host
