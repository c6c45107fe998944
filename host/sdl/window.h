// The SDL2 window front end: shows each frame (4:3 by default, square pixels as an option,
// smooth or whole-factor scaling, resizable, Alt+Enter fullscreen), turns host keys into BIOS
// keys with the keyboard's own repeat, drives the mouse driver from the host pointer (and moves
// the pointer when the program sets the position), hides the host cursor over the window,
// saves screenshots on Ctrl+F5, ends the program through its own shutdown when the window is
// closed (a second close stops it at once), and paces the machine against the wall clock.
// When the program has ended by itself, the window shows its last (text) screen for a moment,
// as the PC's monitor would, before it closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/card_audio.h"
#include "host/headless.h"
#include "host/session.h"
#include "host/typematic.h"
#include "host/wall_pacer.h"

// SDL's types stay out of this header, so that what includes it needs no SDL headers.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_KeyboardEvent;

namespace host {

class SdlSink;

struct WindowSettings {
  bool square_pixels = false;
  bool integer_scale = false;
  bool fullscreen = false;
};

class Window : public FrameListener {
 public:
  // Opens the window (SDL video must be initialised); nullptr and `error` when it cannot.
  static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Hooks the session's mouse driver to the host pointer.
  void Attach(Session& session);
  // Sound: `audio` is pumped every frame; with a `speaker` the machine is paced by its queue.
  void AttachAudio(CardAudio* audio, SdlSink* speaker) {
    audio_ = audio;
    speaker_ = speaker;
  }
  void OnFrame(Session& session, std::uint64_t frame) override;

  // Presents the session's current frame.
  void Present(Session& session);
  // After the program's own end: shows the screen it left (the cursor blinking on) for
  // kEndScreenSeconds, or until a key, a click or a close. The window's own keys (Alt+Enter,
  // Ctrl+F5) keep working meanwhile.
  static constexpr double kEndScreenSeconds = 2.0;
  void ShowEndScreen(Session& session);
  // The SDL renderer in use ("opengl", "software", ...).
  std::string RendererName() const;
  // Logical (window picture) size: 640x480 in 4:3, 640x400 with square pixels.
  int LogicalHeight() const;
  // Frame pixel under a point of the logical picture, clamped to the screen.
  void LogicalToFrame(int lx, int ly, int& x, int& y) const;

 private:
  Window(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer,
         SDL_Texture* texture);
  void PollEvents(Session& session);
  // Minimised or hidden: nothing to draw.
  bool Hidden() const;
  void PresentRgb(const std::vector<std::uint8_t>& rgb);
  // The window's own keys; true when the key was one of them.
  bool WindowKey(Session& session, const SDL_KeyboardEvent& key);
  void OnKey(Session& session, const SDL_KeyboardEvent& key);
  void OnMotion(Session& session, int lx, int ly);
  void ToggleFullscreen();
  void Screenshot(Session& session);
  void WarpTo(int x, int y);
  void Pace(Session& session);

  WindowSettings settings_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  std::vector<std::uint8_t> presented_;
  // With the software renderer only the rows that changed are drawn again (see Present).
  bool changed_only_;
  bool redraw_all_ = true;
  Typematic typematic_;
  WallPacer pacer_;
  CardAudio* audio_ = nullptr;
  SdlSink* speaker_ = nullptr;
  // After a warp, the motion SDL reports at the target stands for this exact frame pixel.
  struct Point {
    int x = 0;
    int y = 0;
  };
  std::optional<Point> warp_logical_;
  Point warp_frame_{};
  int output_width_ = -1;  // the size the renderer's scaling was last set for
  int output_height_ = -1;
  int next_shot_ = 1;
};

struct WindowRun {
  WindowSettings window;
  HeadlessSettings outputs;  // WAV file and recording, as in a headless run
  bool audio = true;         // play through the host's audio device (when it has one)
};

// Opens the window, runs the session in it and returns the launcher's exit code
// (kExitNoDisplay when no window can be opened). Starts SDL and shuts it down again.
int RunWindow(const SessionSettings& settings, const WindowRun& run,
              const std::function<void()>& program, std::ostream& console,
              std::ostream& diagnostics);

}  // namespace host
