// The sound card's output, taken every frame and sent on to the host's sinks (a sound file, the
// audio device), each through its own resampler from the card's rate to the sink's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_path.h"
#include "host/session.h"
#include "platform/gus/audio_chunk.h"

namespace platform {
class Gus;
}

namespace host {

class CardAudio : public FrameListener {
 public:
  // The rate sound files are written at: the card's own rate at 14 active voices.
  static constexpr int kFileRate = 44'100;

  explicit CardAudio(platform::Gus& card);
  // The card keeps its output only while there is somewhere to send it. Returns the sink's
  // number for OutputFailed.
  int AddSink(AudioSink& sink, std::string name);
  void OnFrame(Session& session, std::uint64_t frame) override;
  // Sends what the card made since the last frame.
  void Pump();
  // Sends the rest and completes every sink. Returns "" or the failures, one a line (a sink
  // that failed earlier stopped getting sound then; its failure is kept for this report).
  std::string Finish();
  bool OutputFailed(int sink) const { return outputs_[sink].failed; }

 private:
  struct Output {
    std::string name;
    std::unique_ptr<AudioPath> path;
    bool failed = false;
    std::string error;
  };
  template <typename F>
  void Guarded(Output& output, F&& action);

  platform::Gus& card_;
  std::vector<platform::AudioChunk> chunks_;
  std::vector<Output> outputs_;
};

}  // namespace host
