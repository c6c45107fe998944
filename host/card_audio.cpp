/*
 * Passes the card's sound on once a frame: Pump drains the card into one chunk list and pushes
 * that list down each output's own path. Guarded wraps each push and finish, so an exception marks
 * one output as failed and the others go on.
 */
#include "host/card_audio.h"

#include <stdexcept>

#include "platform/gus/gus.h"

namespace host {

CardAudio::CardAudio(platform::Gus& card) : card_(card) {
  card_.SetKeepOutput(false);
}

int CardAudio::AddSink(AudioSink& sink, std::string name) {
  outputs_.push_back(Output{std::move(name), std::make_unique<AudioPath>(sink), false, ""});
  card_.SetKeepOutput(true);
  return static_cast<int>(outputs_.size()) - 1;
}

template <typename F>
void CardAudio::Guarded(Output& output, F&& action) {
  if (output.failed) return;
  try {
    action();
  } catch (const std::exception& e) {
    // A full disk or a lost device must not crash the machine: this sink stops, the run goes on.
    output.failed = true;
    output.error = output.name + ": " + e.what();
  }
}

void CardAudio::OnFrame(Session&, std::uint64_t) {
  Pump();
}

void CardAudio::Pump() {
  // With no sinks the card was told to keep nothing, so there is nothing to fetch.
  if (outputs_.empty()) return;
  chunks_.clear();
  card_.DrainOutput(chunks_);
  for (Output& output : outputs_) {
    Guarded(output, [&] { output.path->Push(chunks_); });
  }
}

std::string CardAudio::Finish() {
  // Sound made since the last frame must go out before the paths are completed.
  Pump();
  for (Output& output : outputs_) {
    Guarded(output, [&] { output.path->Finish(); });
  }
  std::string report;
  for (const Output& output : outputs_) {
    if (output.failed) report += (report.empty() ? "" : "\n") + output.error;
  }
  return report;
}

}  // namespace host
