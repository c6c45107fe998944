// The headless menu loop against real time, and the cost of turning a frame into pixels and
// presenting it in the window.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "host/sdl/window.h"
#include "host/session.h"
#include "platform/gus/gus.h"
#include "platform/vga.h"
#include "shell/krol.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The magazine's menu is up by this frame.
constexpr std::uint64_t kMenuFrame = 600;

// A copy of the prepared run directory, so the benchmark leaves the build's alone.
fs::path RunDirectory() {
  static const krol_test::TempDir temp("krol-bench");
  static const fs::path dir = [] {
    const fs::path& d = temp.path();
    for (const fs::directory_entry& e : fs::directory_iterator(KROL_RUN_DIR)) {
      if (e.is_regular_file() && e.path().filename() != "shit.stf") {
        fs::copy_file(e.path(), d / e.path().filename(), fs::copy_options::overwrite_existing);
      }
    }
    return d;
  }();
  return dir;
}

// Wall time between two frames of a run.
class FrameTimer : public host::FrameListener {
 public:
  FrameTimer(std::uint64_t from, std::uint64_t to) : from_(from), to_(to) {}
  void OnFrame(host::Session&, std::uint64_t frame) override {
    if (frame == from_) start_ = std::chrono::steady_clock::now();
    if (frame == to_) end_ = std::chrono::steady_clock::now();
  }
  double Seconds() const { return std::chrono::duration<double>(end_ - start_).count(); }

 private:
  std::uint64_t from_, to_;
  std::chrono::steady_clock::time_point start_, end_;
};

// The menu loop headless, with the card playing the first tune (rendered, not kept): virtual
// seconds per wall second over `state.range(0)` frames after the menu is up.
void BM_HeadlessMenuLoop(benchmark::State& state) {
  const auto frames = static_cast<std::uint64_t>(state.range(0));
  double virtual_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    host::SessionSettings settings;
    settings.machine.dos_directory = RunDirectory();
    settings.machine.environment = {"ULTRASND=220,1,1,11,5"};
    settings.stop_frame = kMenuFrame + frames;
    std::ostringstream console, diagnostics;
    host::Session session(settings, console, diagnostics);
    if (platform::Gus* card = session.pc().gus()) card->SetKeepOutput(false);
    FrameTimer timer(kMenuFrame, kMenuFrame + frames);
    session.AddListener(&timer);
    session.Run(shell::KrolMain);
    wall_seconds += timer.Seconds();
    virtual_seconds += static_cast<double>(platform::Vga::RetraceStartTime(kMenuFrame + frames) -
                                           platform::Vga::RetraceStartTime(kMenuFrame)) /
                       1e9;
  }
  state.counters["realtime_factor"] = virtual_seconds / wall_seconds;
  state.counters["frames_per_second"] =
      static_cast<double>(frames * state.iterations()) / wall_seconds;
}
BENCHMARK(BM_HeadlessMenuLoop)->Arg(700)->Unit(benchmark::kMillisecond)->Iterations(3);

// A session stopped at the menu, for the frame benchmarks.
std::unique_ptr<host::Session> MenuSession(std::ostringstream& console,
                                           std::ostringstream& diagnostics) {
  host::SessionSettings settings;
  settings.machine.dos_directory = RunDirectory();
  settings.machine.card_installed = false;
  settings.stop_frame = kMenuFrame;
  auto session = std::make_unique<host::Session>(settings, console, diagnostics);
  session->Run(shell::KrolMain);
  return session;
}

// The planes and the DAC into 640x400 RGB alone.
void BM_FrameToPixels(benchmark::State& state) {
  std::ostringstream console, diagnostics;
  auto session = MenuSession(console, diagnostics);
  for (auto _ : state) benchmark::DoNotOptimize(session->RenderFrame().data());
}
BENCHMARK(BM_FrameToPixels)->Unit(benchmark::kMicrosecond);

// One frame of the menu screen into pixels and through the window to the screen. Runs under
// the display there is, else SDL's dummy video driver with the software renderer.
void BM_FrameToPixelsAndPresent(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::ostringstream console, diagnostics;
  auto session = MenuSession(console, diagnostics);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    std::string error;
    host::WindowSettings window_settings;
    window_settings.square_pixels = state.range(0) != 0;
    auto window = host::Window::Open(window_settings, error);
    if (!window) {
      state.SkipWithError(error.c_str());
    } else {
      for (auto _ : state) window->Present(*session);
      state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + window->RendererName());
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_FrameToPixelsAndPresent)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
