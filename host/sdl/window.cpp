#include "host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "host/audio/sound_file_sink.h"
#include "host/four_three.h"
#include "host/launch_options.h"
#include "host/recording_file.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_sink.h"
#include "host/stop_signals.h"
#include "platform/gus/gus.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace host {
namespace {

constexpr char kTitle[] = "KROL diskmag";
// Sound queued ahead of the speakers while the card plays: enough to ride out a slow frame.
constexpr double kAudioAheadSeconds = 0.08;

std::int64_t WallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Largest whole factor (1 or 2) at which the picture fits the desktop with room to spare.
int InitialScale(int width, int height) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return (width * 2 <= usable.w * 9 / 10 && height * 2 <= usable.h * 9 / 10) ? 2 : 1;
}

// True when an OpenGL renderer draws through a software rasteriser (a virtual X server, a
// machine without a GPU driver).
bool RasterisesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
  if (name == nullptr) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (text.find(soft) != std::string::npos) return true;
  }
  return false;
}

// The GPU's renderer where there is one. Where OpenGL itself runs on the CPU, the software
// renderer instead, on the window system's own framebuffer: the GL rasteriser redraws the whole
// window in a dozen threads every frame, the software renderer only the rows that changed
// (measured idle on the menu under a virtual X server: 69 % of a core against 5 %). A renderer
// named in SDL_RENDER_DRIVER is taken as it is.
SDL_Renderer* CreateRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
      RasterisesInSoftware(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (renderer == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowSettings& settings, std::string& error) {
  const int logical_h = settings.square_pixels ? kFrameHeight : kFourThreeHeight;
  const int scale = InitialScale(kFrameWidth, logical_h);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, settings.integer_scale ? "nearest" : "linear");
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kFrameWidth * scale, logical_h * scale, flags);
  if (window == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Renderer* renderer = CreateRenderer(window);
  if (renderer == nullptr) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  SDL_RenderSetLogicalSize(renderer, kFrameWidth, logical_h);
  SDL_RenderSetIntegerScale(renderer, settings.integer_scale ? SDL_TRUE : SDL_FALSE);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                           SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
  if (texture == nullptr) {
    error = std::string("cannot make the screen texture: ") + SDL_GetError();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return nullptr;
  }
  // The program draws its own pointer; the host's stays out of the way over the window.
  SDL_ShowCursor(SDL_DISABLE);
  return std::unique_ptr<Window>(new Window(settings, window, renderer, texture));
}

Window::Window(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer,
               SDL_Texture* texture)
    : settings_(settings),
      window_(window),
      renderer_(renderer),
      texture_(texture),
      presented_(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 3),
      changed_only_(RendererName() == "software") {}

Window::~Window() {
  SDL_ShowCursor(SDL_ENABLE);
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

std::string Window::RendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return "?";
  return info.name;
}

int Window::LogicalHeight() const {
  return settings_.square_pixels ? kFrameHeight : kFourThreeHeight;
}

void Window::Attach(Session& session) {
  session.pc().mouse().SetPositionHook([this](int x, int y) { WarpTo(x, y); });
}

void Window::OnFrame(Session& session, std::uint64_t) {
  Present(session);
  PollEvents(session);
  for (int n = typematic_.Due(session.pc().machine().Now()); n > 0; --n) {
    if (const auto key = typematic_.Held()) session.PushKey(*key);
  }
  if (audio_ != nullptr) audio_->Pump();
  Pace(session);
}

void Window::Present(Session& session) {
  // Nobody sees a minimised or hidden window: no drawing (the machine, its sound and input
  // timing go on as before).
  if (Hidden()) return;
  PresentRgb(session.RenderFrame());
}

bool Window::Hidden() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void Window::PresentRgb(const std::vector<std::uint8_t>& rgb) {
  if (Hidden()) return;
  // Without a window manager a fullscreen switch may change the window's size without telling
  // the renderer, whose picture would then be cut off: its scaling is set again whenever the
  // size it draws to differs from the one it was set for.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) == 0 &&
      (width != output_width_ || height != output_height_)) {
    output_width_ = width;
    output_height_ = height;
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_RenderSetLogicalSize(renderer_, kFrameWidth, LogicalHeight());
    redraw_all_ = true;
  }
  if (!changed_only_ || redraw_all_) {
    redraw_all_ = false;
    presented_ = rgb;
    SDL_UpdateTexture(texture_, nullptr, presented_.data(), kFrameWidth * 3);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return;
  }
  // The software renderer draws into the window's own framebuffer, which keeps what it shows:
  // only bands of rows that changed are drawn again. A band is whole groups of five frame rows
  // (six rows of the 4:3 picture), so that its place in the picture is exact, and it takes the
  // groups beside it along, so that the smoothing at its edges sees the rows it would see in a
  // whole picture.
  constexpr int kGroup = 5;
  constexpr int kGroups = kFrameHeight / kGroup;
  constexpr std::size_t kGroupBytes = static_cast<std::size_t>(kFrameWidth) * 3 * kGroup;
  bool changed[kGroups];
  bool any = false;
  for (int g = 0; g < kGroups; ++g) {
    const std::size_t at = static_cast<std::size_t>(g) * kGroupBytes;
    changed[g] = std::memcmp(rgb.data() + at, presented_.data() + at, kGroupBytes) != 0;
    if (changed[g]) std::memcpy(presented_.data() + at, rgb.data() + at, kGroupBytes);
    any = any || changed[g];
  }
  if (!any) return;  // the window already shows this frame
  const int h = LogicalHeight();
  for (int g = 0; g < kGroups;) {
    if (!changed[g]) {
      ++g;
      continue;
    }
    int end = g;
    while (end < kGroups && changed[end]) ++end;
    const int first = std::max(0, g - 1) * kGroup;
    const int last = std::min(kGroups, end + 1) * kGroup;
    const SDL_Rect src{0, first, kFrameWidth, last - first};
    SDL_UpdateTexture(texture_, &src,
                      presented_.data() + static_cast<std::size_t>(first) * kFrameWidth * 3,
                      kFrameWidth * 3);
    const SDL_Rect dst{0, first * h / kFrameHeight, kFrameWidth, (last - first) * h / kFrameHeight};
    SDL_RenderCopy(renderer_, texture_, &src, &dst);
    g = end;
  }
  SDL_RenderPresent(renderer_);
}

void Window::PollEvents(Session& session) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // A second close stops the run at once.
        session.RequestClose();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        OnKey(session, e.key);
        break;
      case SDL_MOUSEMOTION:
        OnMotion(session, e.motion.x, e.motion.y);
        break;
      case SDL_WINDOWEVENT:
        // A new size or an uncovered window: the next frame is drawn whole.
        redraw_all_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
          OnMotion(session, e.button.x, e.button.y);
          session.SetMouseButton(
              e.button.button == SDL_BUTTON_LEFT ? MouseButton::kLeft : MouseButton::kRight,
              e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
      default:
        break;
    }
  }
}

void Window::OnKey(Session& session, const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const int id = static_cast<int>(code);
  if (key.type == SDL_KEYUP) {
    typematic_.Release(id);
    return;
  }
  if (key.repeat != 0) return;  // the keyboard's own repeat runs on the virtual clock
  if (WindowKey(session, key)) return;
  const std::uint16_t mod = key.keysym.mod;
  std::optional<BiosKey> bios;
  if (const auto pc = PcKeyFor(code)) {
    bios = TranslatePcKey(pc->make, ModifiersFor(mod), pc->keypad, pc->cursor_block);
  }
  typematic_.Press(id, bios, session.pc().machine().Now());
  if (bios) session.PushKey(*bios);
}

bool Window::WindowKey(Session& session, const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const std::uint16_t mod = key.keysym.mod;
  if (code == SDL_SCANCODE_RETURN && (mod & KMOD_ALT) != 0) {
    ToggleFullscreen();
    return true;
  }
  if (code == SDL_SCANCODE_F5 && (mod & KMOD_CTRL) != 0) {
    Screenshot(session);
    return true;
  }
  return false;
}

void Window::ShowEndScreen(Session& session) {
  // The machine has stopped; the VGA's blink keeps its pace by the wall clock.
  const std::uint64_t first_frame = session.pc().vga().FrameCount();
  const double frame_rate = static_cast<double>(platform::Vga::kDotClockHz) /
                            (platform::Vga::kDotsPerLine * platform::Vga::kLinesPerFrame);
  const std::int64_t start = WallNanos();
  const auto hold = static_cast<std::int64_t>(kEndScreenSeconds * 1e9);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 3);
  for (std::int64_t elapsed = 0; elapsed < hold; elapsed = WallNanos() - start) {
    const auto frame = first_frame + static_cast<std::uint64_t>(elapsed * frame_rate / 1e9);
    session.pc().vga().RenderRgb(rgb.data(), frame);
    PresentRgb(rgb);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
        case SDL_MOUSEBUTTONDOWN:
          return;
        case SDL_KEYDOWN:
          if (e.key.repeat == 0 && !WindowKey(session, e.key)) return;
          break;
        default:
          break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Window::LogicalToFrame(int lx, int ly, int& x, int& y) const {
  x = lx < 0 ? 0 : (lx >= kFrameWidth ? kFrameWidth - 1 : lx);
  const int h = LogicalHeight();
  int fy = ly * kFrameHeight / h;
  y = fy < 0 ? 0 : (fy >= kFrameHeight ? kFrameHeight - 1 : fy);
}

void Window::OnMotion(Session& session, int lx, int ly) {
  int x = 0, y = 0;
  if (warp_logical_ && warp_logical_->x == lx && warp_logical_->y == ly) {
    x = warp_frame_.x;
    y = warp_frame_.y;
  } else {
    LogicalToFrame(lx, ly, x, y);
  }
  warp_logical_.reset();
  session.MoveMouse(x, y);
}

void Window::WarpTo(int x, int y) {
  if (SDL_GetMouseFocus() != window_) return;  // never grab a pointer that is elsewhere
  const int h = LogicalHeight();
  const float lx = static_cast<float>(x) + 0.5f;
  const float ly = (static_cast<float>(y) + 0.5f) * static_cast<float>(h) / kFrameHeight;
  int wx = 0, wy = 0;
  SDL_RenderLogicalToWindow(renderer_, lx, ly, &wx, &wy);
  SDL_WarpMouseInWindow(window_, wx, wy);
  // SDL reports the warp as a motion; remember which logical point it lands on.
  float back_x = 0, back_y = 0;
  SDL_RenderWindowToLogical(renderer_, wx, wy, &back_x, &back_y);
  warp_logical_ = Point{static_cast<int>(back_x), static_cast<int>(back_y)};
  warp_frame_ = Point{x, y};
}

void Window::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  output_width_ = output_height_ = -1;  // the next frame sets the scaling for the new size
}

void Window::Screenshot(Session& session) {
  std::filesystem::path name;
  do {
    char text[32];
    std::snprintf(text, sizeof text, "krol%04d.png", next_shot_++);
    name = text;
  } while (std::filesystem::exists(session.ShotPath(name)) && next_shot_ < 10000);
  // The frame as the window shows it: 4:3 unless square pixels are on.
  if (session.WriteShot(name, !settings_.square_pixels)) {
    session.diagnostics() << "krol: screenshot saved to " << session.ShotPath(name).string()
                          << "\n";
  }
}

void Window::Pace(Session& session) {
  // While sound flows, the speakers' clock sets the pace; in between, the wall clock.
  if (speaker_ != nullptr && speaker_->QueuedFrames() > 0) {
    const double queued = static_cast<double>(speaker_->QueuedFrames()) / speaker_->rate();
    if (queued > kAudioAheadSeconds) {
      std::this_thread::sleep_for(std::chrono::duration<double>(queued - kAudioAheadSeconds));
    }
    pacer_.Reset();
    return;
  }
  const std::int64_t sleep = pacer_.Step(session.pc().machine().Now(), WallNanos());
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(sleep));
}

namespace {

// The run itself, with SDL video up.
int RunInWindow(const SessionSettings& settings, const WindowRun& run,
                const std::function<void()>& program, std::ostream& console,
                std::ostream& diagnostics) {
  std::string error;
  std::unique_ptr<Window> window = Window::Open(run.window, error);
  if (!window) {
    diagnostics << "krol: " << error << "\n";
    return kExitNoDisplay;
  }
  Session session(settings, console, diagnostics);
  RecordingFile record;
  if (run.outputs.record) {
    if (const std::string error = record.Open(*run.outputs.record); !error.empty()) {
      diagnostics << "krol: the recording: " << error << "\n";
      return kExitOutputFailed;
    }
    session.RecordTo(record.stream());
  }
  std::unique_ptr<CardAudio> audio;
  std::unique_ptr<SdlSink> speaker;
  std::unique_ptr<SoundFileSink> wav;
  int wav_sink = -1;
  if (platform::Gus* card = session.pc().gus()) {
    audio = std::make_unique<CardAudio>(*card);
    if (run.audio) {
      try {
        speaker = std::make_unique<SdlSink>(CardAudio::kFileRate);
        audio->AddSink(*speaker, "the audio device");
      } catch (const std::exception& e) {
        diagnostics << "krol: no sound: " << e.what() << "\n";
      }
    }
    if (run.outputs.wav) {
      try {
        wav = std::make_unique<SoundFileSink>(*run.outputs.wav, CardAudio::kFileRate);
      } catch (const std::exception& e) {
        diagnostics << "krol: " << e.what() << "\n";
        return kExitOutputFailed;
      }
      wav_sink = audio->AddSink(*wav, run.outputs.wav->string());
    }
  } else if (run.outputs.wav) {
    diagnostics << "krol: there is no sound card to record (--no-card)\n";
    return kExitUsage;
  }
  window->Attach(session);
  window->AttachAudio(audio.get(), speaker.get());
  session.AddListener(window.get());
  StopSignals stop_signals;
  session.AddListener(&stop_signals);
  int code = stop_signals.ExitCode(session.Run(program));
  // A program that ended by itself leaves its last words on the screen; a closed window, a
  // stopped run or a crash do not wait.
  if (session.program_exited() && !session.Closing()) window->ShowEndScreen(session);
  if (audio) {
    if (const std::string failures = audio->Finish(); !failures.empty()) {
      diagnostics << "krol: sound output failed: " << failures << "\n";
      if (wav && audio->OutputFailed(wav_sink) && code != kExitMachineFault) {
        code = kExitOutputFailed;
      }
    }
  }
  session.RecordTo(nullptr);
  if (const std::string error = record.Close(); !error.empty() && code != kExitMachineFault) {
    diagnostics << "krol: the recording: " << error << "\n";
    code = kExitOutputFailed;
  }
  return code;
}

}  // namespace

int RunWindow(const SessionSettings& settings, const WindowRun& run,
              const std::function<void()>& program, std::ostream& console,
              std::ostream& diagnostics) {
  // Ctrl+C and SIGTERM are ours (the run ends through the program's shutdown and says so in
  // its exit status), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    diagnostics << "krol: cannot open a window: " << SDL_GetError() << "\n";
    return kExitNoDisplay;
  }
  // Without a display SDL falls back to drivers that show nothing; a window nobody can see
  // is no window, unless someone asked for such a driver by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
    diagnostics << "krol: no display to open a window on (try --headless)\n";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return kExitNoDisplay;
  }
  const int code = RunInWindow(settings, run, program, console, diagnostics);
  // The run owns SDL: shut all of it down (its D-Bus connection included).
  SDL_Quit();
  return code;
}

}  // namespace host
