/*
 * Queues 16-bit stereo sound on an SDL device, counting in frames of four bytes where SDL counts
 * in bytes.
 */
#include "host/sdl/sdl_sink.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace host {

SdlSink::SdlSink(int rate, bool paused) : rate_(rate) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw std::runtime_error(std::string("cannot start SDL audio: ") + SDL_GetError());
  }
  // Zeroing leaves the callback null, which SDL_QueueAudio requires.
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    // The text is copied first, since shutting the subsystem down may change SDL's error. The
    // destructor does not run after a throwing constructor, so the subsystem is released here.
    const std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error("cannot open an audio device: " + error);
  }
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

SdlSink::~SdlSink() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSink::Write(const std::int16_t* frames, std::size_t count) {
  if (count == 0) return;
  // Two channels of two bytes each: 1024 frames are 4096 bytes.
  if (SDL_QueueAudio(device_, frames, static_cast<Uint32>(count * 4)) != 0) {
    throw std::runtime_error(std::string("cannot queue audio: ") + SDL_GetError());
  }
}

std::size_t SdlSink::QueuedFrames() const {
  return SDL_GetQueuedAudioSize(device_) / 4;
}

void SdlSink::SetPaused(bool paused) {
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlSink::Clear() {
  SDL_ClearQueuedAudio(device_);
}

}  // namespace host
