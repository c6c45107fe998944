/*
 * Connects a session to the browser page through small JavaScript calls into Module.krolPage.
 * RunPage builds the session, registers a PageHost as its listener and runs the program; from then
 * on OnFrame does the work from within the retrace hook. Each frame goes through the same order:
 * page events into PageInput, its actions into the session, sound out, then a picture and a wait
 * if the machine is ahead. Text takes another path, through two streams whose buffers collect it
 * and pass it to the page in pieces.
 */
#include "host/web/browser/page_host.h"

#include <emscripten.h>

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "host/four_three.h"
#include "host/web/page_input.h"
#include "host/web/page_resampler.h"
#include "platform/gus/gus.h"
#include "platform/mouse.h"

// The page's half of each call lives in Module.krolPage (krol-page.js).
EM_JS(int, krol_page_take_event, (char* code, int code_size, int* ints), {
  const e = Module.krolPage.takeEvent();
  if (!e) return -1;
  stringToUTF8(e.code || "", code, code_size);
  HEAP32[(ints >> 2) + 0] = e.modifiers | 0;
  HEAP32[(ints >> 2) + 1] = e.x | 0;
  HEAP32[(ints >> 2) + 2] = e.y | 0;
  HEAP32[(ints >> 2) + 3] = e.button | 0;
  return e.kind;
});
EM_JS(int, krol_page_close_requested, (), { return Module.krolPage.takeCloseRequest() ? 1 : 0; });
EM_JS(double, krol_page_output_rate, (), { return Module.krolPage.outputRate(); });
// The address is in bytes and HEAPF32 counts floats: 10 frames at address 4096 are the elements
// 1024 to 1043. The page gets a view of this memory, not a copy, and the samples are overwritten
// at a later frame.
EM_JS(void, krol_page_sound, (const float* samples, int frames),
      { Module.krolPage.sound(HEAPF32.subarray(samples >> 2, (samples >> 2) + frames * 2)); });
EM_JS(void, krol_page_present, (const unsigned char* rgba, int width, int height), {
  Module.krolPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, krol_page_ahead, (double seconds, double frame),
      { return Module.krolPage.ahead(seconds, frame) ? 1 : 0; });
// The one call here that suspends the program; the others return to it directly.
EM_ASYNC_JS(void, krol_page_wait, (), { await Module.krolPage.nextFrame(); });
EM_JS(void, krol_page_pointer_set, (int x, int y), { Module.krolPage.pointerSet(x, y); });
EM_JS(void, krol_page_view, (int square, int integer, int full),
      { Module.krolPage.view(!!square, !!integer, !!full); });
EM_JS(void, krol_page_text, (const char* text, int size, int diagnostics),
      { Module.krolPage.text(UTF8ToString(text, size), !!diagnostics); });

namespace host {

namespace {

constexpr double kNanosPerSecond = 1e9;

class PageTextBuffer : public std::streambuf {
 public:
  explicit PageTextBuffer(bool diagnostics) : diagnostics_(diagnostics) {}

 protected:
  // There is no put area, so single characters arrive here and wait in pending_ for the next sync.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    // A newline sends all that is pending, not just the finished line: "ab\ncd" goes out whole.
    if (pending_.find('\n') != std::string::npos) sync();
    return n;
  }
  int sync() override {
    if (!pending_.empty()) {
      krol_page_text(pending_.data(), static_cast<int>(pending_.size()), diagnostics_ ? 1 : 0);
      pending_.clear();
    }
    return 0;
  }

 private:
  bool diagnostics_;
  std::string pending_;
};

class PageHost : public FrameListener {
 public:
  explicit PageHost(Session& session)
      : resampler_(krol_page_output_rate()),
        rgba_(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 4) {
    // The PC may have no such card; Sound checks for that again at each frame.
    if (platform::Gus* card = session.pc().gus()) card->SetKeepOutput(true);
    // The page cannot move the host pointer; it takes the program's position as its own.
    session.pc().mouse().SetPositionHook([](int x, int y) { krol_page_pointer_set(x, y); });
  }

  void OnFrame(Session& session, std::uint64_t frame) override {
    // Comes before TakeFrame, so that events which arrived during the last wait count in this
    // frame. A second close request throws from here and skips the rest.
    TakeInput(session);
    const platform::VirtualTime now = session.pc().machine().Now();
    for (const ScriptAction& action : input_.TakeFrame(now)) Apply(session, action);
    Sound(session);
    const double seconds = static_cast<double>(now) / kNanosPerSecond;
    // When the machine is behind, the frame is neither drawn nor waited for, which lets it catch
    // up; its input and sound are still handled.
    if (krol_page_ahead(seconds, static_cast<double>(frame)) != 0) {
      Present(session);
      // Waits for the page's next animation frame in which the machine is due again.
      krol_page_wait();
    }
  }

  void Present(Session& session) {
    const std::vector<std::uint8_t>& rgb = session.RenderFrame();
    const std::size_t pixels = rgb.size() / 3;
    // Widens RGB to RGBA with full opacity: pixel 2 is read from bytes 6 to 8 and written to bytes
    // 8 to 11.
    for (std::size_t i = 0; i < pixels; ++i) {
      rgba_[4 * i] = rgb[3 * i];
      rgba_[4 * i + 1] = rgb[3 * i + 1];
      rgba_[4 * i + 2] = rgb[3 * i + 2];
      rgba_[4 * i + 3] = 0xFF;
    }
    krol_page_present(rgba_.data(), kFrameWidth, kFrameHeight);
  }

  void Sound(Session& session) {
    platform::Gus* card = session.pc().gus();
    if (card == nullptr) return;
    chunks_.clear();
    card->DrainOutput(chunks_);
    samples_.clear();
    for (const platform::AudioChunk& chunk : chunks_) resampler_.Push(chunk, samples_);
    if (!samples_.empty()) {
      // The samples are left and right in turn, so 1600 floats are 800 frames.
      krol_page_sound(samples_.data(), static_cast<int>(samples_.size() / 2));
    }
  }

 private:
  void TakeInput(Session& session) {
    char code[32];
    int ints[4];
    int kind;
    // A negative kind means that the page's queue is empty. Longer key codes are cut to the 31
    // bytes that fit before the terminator.
    while ((kind = krol_page_take_event(code, sizeof code, ints)) >= 0) {
      PageEvent event;
      // The page's numbers must follow the order of the enum, from 0 for kKeyDown to 5 for kBlur.
      event.kind = static_cast<PageEvent::Kind>(kind);
      event.code = code;
      event.modifiers = static_cast<unsigned>(ints[0]);
      event.x = ints[1];
      event.y = ints[2];
      event.button = ints[3] == 0 ? MouseButton::kLeft : MouseButton::kRight;
      input_.Push(std::move(event));
    }
    if (krol_page_close_requested() != 0) session.RequestClose();
  }

  // Handles the three kinds of action that PageInput produces. Going through the session's own
  // methods puts them in the recording as well.
  static void Apply(Session& session, const ScriptAction& action) {
    if (const auto* key = std::get_if<KeyEvent>(&action)) {
      session.PushKey(key->key);
    } else if (const auto* move = std::get_if<MouseMoveEvent>(&action)) {
      session.MoveMouse(move->x, move->y);
    } else if (const auto* button = std::get_if<ButtonEvent>(&action)) {
      session.SetMouseButton(button->button, button->down);
    }
  }

  PageInput input_;
  PageResampler resampler_;
  std::vector<platform::AudioChunk> chunks_;
  std::vector<float> samples_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace

std::ostream& PageConsole() {
  // Built before the stream that points to it, and so destroyed after it.
  static PageTextBuffer buffer(false);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& PageDiagnostics() {
  static PageTextBuffer buffer(true);
  static std::ostream stream(&buffer);
  return stream;
}

int RunPage(const SessionSettings& settings, const PageView& view,
            const std::function<void()>& program, std::ostream& console,
            std::ostream& diagnostics) {
  krol_page_view(view.square_pixels ? 1 : 0, view.integer_scale ? 1 : 0, view.fullscreen ? 1 : 0);
  Session session(settings, console, diagnostics);
  PageHost page(session);
  // The session keeps the bare pointer, so the page host has to live until Run returns.
  session.AddListener(&page);
  const int code = session.Run(program);
  // The last frame stays in the canvas under the end screen.
  page.Present(session);
  // Sends text that is still pending for want of a newline.
  console.flush();
  diagnostics.flush();
  return code;
}

}  // namespace host
