// krolplay's speaker module: live play through the SDL sink, loaded only when wanted.
#include "apps/krolplay/live_speaker.h"
#include "host/sdl/sdl_sink.h"

namespace {

class SdlSpeaker final : public LiveSpeaker {
 public:
  explicit SdlSpeaker(int rate) : sink_(rate) {}
  // Asks the sink instead of keeping the constructor's argument, so the caller sees the rate the
  // sink reports.
  int rate() const override { return sink_.rate(); }
  void Write(const std::int16_t* frames, std::size_t count) override { sink_.Write(frames, count); }
  void Finish() override { sink_.Finish(); }
  std::size_t QueuedFrames() const override { return sink_.QueuedFrames(); }
  void SetPaused(bool paused) override { sink_.SetPaused(paused); }
  void Clear() override { sink_.Clear(); }

 private:
  host::SdlSink sink_;
};

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so a loader can find it by
// name. The module keeps no pointer to the new object.
extern "C" __attribute__((visibility("default"))) LiveSpeaker* KrolplayOpenSpeaker(int rate) {
  return new SdlSpeaker(rate);
}
