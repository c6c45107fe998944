/*
 * Folds the picture and the sound of a run into two running hashes and reports them as text lines.
 * OnFrame renders and hashes a frame, drains the card's sound and, at the chosen interval, adds a
 * line. Finish must come after the last frame, since it takes in the sound still waiting before it
 * writes the closing line.
 */
#include "host/web/run_digest.h"

#include <cinttypes>
#include <cstdio>

#include "platform/gus/gus.h"

namespace host {

namespace {

// FNV-1a, 64 bits: simple, and the same on every compiler.
constexpr std::uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

void Mix(std::uint64_t& hash, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
}

// Taking the bytes by shifts, lowest first, gives the same hash whatever the byte order of the
// machine.
void MixValue(std::uint64_t& hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xFF;
    hash *= kFnvPrime;
  }
}

}  // namespace

RunDigest::RunDigest(Session& session, std::uint64_t every)
    : session_(session), every_(every), picture_hash_(kFnvBasis), sound_hash_(kFnvBasis) {
  if (platform::Gus* card = session_.pc().gus()) card->SetKeepOutput(true);
}

void RunDigest::TakeSound() {
  platform::Gus* card = session_.pc().gus();
  if (card == nullptr) return;
  chunks_.clear();
  card->DrainOutput(chunks_);
  // The voice count is mixed in once per chunk, so the division into chunks affects the hash as
  // well as the samples do.
  for (const platform::AudioChunk& chunk : chunks_) {
    // The rate is part of the sound: the same samples at another rate sound different.
    MixValue(sound_hash_, static_cast<std::uint64_t>(chunk.active_voices));
    for (const std::int16_t s : chunk.samples) {
      // The sample -2 becomes FFFEh and is mixed as FEh, FFh.
      const auto u = static_cast<std::uint16_t>(s);
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(u & 0xFF),
                                     static_cast<std::uint8_t>(u >> 8)};
      Mix(sound_hash_, bytes, 2);
    }
    sound_frames_ += chunk.frames();
  }
}

std::string RunDigest::Line(const char* label) const {
  char line[128];
  // With the label "frame" and both counters at 20 digits a line has 96 characters, so the buffer
  // suffices.
  std::snprintf(line, sizeof line,
                "%s %" PRIu64 " picture %016" PRIx64 " sound %" PRIu64 " %016" PRIx64 "\n", label,
                frame_, picture_hash_, sound_frames_, sound_hash_);
  return line;
}

void RunDigest::OnFrame(Session& session, std::uint64_t frame) {
  frame_ = frame;
  const std::vector<std::uint8_t>& rgb = session.RenderFrame();
  Mix(picture_hash_, rgb.data(), rgb.size());
  TakeSound();
  // An interval of 0 turns the frame lines off, and testing it first avoids a division by zero.
  if (every_ != 0 && frame % every_ == 0) text_ += Line("frame");
}

void RunDigest::Finish() {
  TakeSound();
  text_ += Line("end");
}

}  // namespace host
