// The speakers for live play. SDL, which drives them, is loaded only when they are opened, from
// a module beside krolplay: a render, which never plays aloud, then starts without it.
#pragma once

#include <cstddef>
#include <memory>

#include "host/audio/sink.h"

class LiveSpeaker : public host::AudioSink {
 public:
  // Frames queued and not yet played.
  virtual std::size_t QueuedFrames() const = 0;
  virtual void SetPaused(bool paused) = 0;
  // Drops whatever is queued (on a pause, so that resuming does not play stale sound).
  virtual void Clear() = 0;
};

// Opens the default output device at `rate`. Throws std::runtime_error when the module cannot
// be loaded or there is no device.
std::unique_ptr<LiveSpeaker> OpenLiveSpeaker(int rate);

// What the module exports: a new speaker, or a throw as above.
extern "C" LiveSpeaker* KrolplayOpenSpeaker(int rate);
