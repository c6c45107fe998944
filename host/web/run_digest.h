// Checksums of a run: every frame's picture and every frame of the card's sound, as the run
// makes them. The browser build and the native build print the same digest for the same
// options, script and seed, or one of them has drifted from the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/session.h"
#include "platform/gus/audio_chunk.h"

namespace host {

class RunDigest : public FrameListener {
 public:
  // A line of the digest is written at every `every`-th frame.
  explicit RunDigest(Session& session, std::uint64_t every = 70);
  void OnFrame(Session& session, std::uint64_t frame) override;
  // Takes in the card's last sound and writes the closing line.
  void Finish();
  // "frame N picture HASH sound FRAMES HASH" lines, then "end ..." after Finish.
  const std::string& text() const { return text_; }

 private:
  void TakeSound();
  std::string Line(const char* label) const;

  Session& session_;
  std::uint64_t every_;
  std::uint64_t frame_ = 0;
  std::uint64_t picture_hash_;
  std::uint64_t sound_hash_;
  std::uint64_t sound_frames_ = 0;
  std::vector<platform::AudioChunk> chunks_;
  std::string text_;
};

}  // namespace host
