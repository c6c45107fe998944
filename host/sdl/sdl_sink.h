// Plays through the host's audio device with SDL's queue: frames written are queued and the
// device drains them in real time. The queue's length is how the window front end paces the
// virtual clock against the speakers.
#pragma once

#include <cstdint>

#include "host/audio/sink.h"

namespace host {

class SdlSink : public AudioSink {
 public:
  // Opens the default output device at `rate` (SDL converts if the device runs at another
  // rate). Throws std::runtime_error when there is no device. Starts playing unless `paused`.
  explicit SdlSink(int rate, bool paused = false);
  ~SdlSink() override;
  SdlSink(const SdlSink&) = delete;
  SdlSink& operator=(const SdlSink&) = delete;

  int rate() const override { return rate_; }
  void Write(const std::int16_t* frames, std::size_t count) override;

  // Frames queued and not yet played.
  std::size_t QueuedFrames() const;
  void SetPaused(bool paused);
  // Drops whatever is queued (on a pause, so that resuming does not play stale sound).
  void Clear();

 private:
  int rate_;
  std::uint32_t device_ = 0;
};

}  // namespace host
