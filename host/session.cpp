/*
 * Runs a program on an emulated PC and lets the host act on it from inside the retrace hook. Run
 * calls RunProgram, which calls the program; OnRetrace then breaks in at each frame for the
 * listeners, the script events, the close sequence and the stop frame. To end the run from within,
 * it throws HostStop, which RunProgram turns into exit code 0. Input from script and front end
 * meets in the same public methods, which record it before acting on it. The index next_event_
 * runs on from the frame-0 events to the end shots, so the script must be sorted by frame.
 */
#include "host/session.h"

#include "host/four_three.h"
#include "host/launch_options.h"
#include "host/png/png_file.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/vga.h"

namespace host {

namespace {
constexpr BiosKey kEscKey{0x01, 0x1B};
}  // namespace

Session::Session(const SessionSettings& settings, std::ostream& console, std::ostream& diagnostics)
    : settings_(settings),
      console_(console),
      diagnostics_(diagnostics),
      rgb_(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 3),
      pc_(std::make_unique<platform::EmulatedPc>(settings.machine)) {
  // Both hooks keep a pointer to this session, so it must stay where it was built.
  pc_->dos().SetConsoleSink([this](std::string_view bytes) { Console(bytes); });
  pc_->vga().SetRetraceHook([this](std::uint64_t frame) { OnRetrace(frame); });
}

Session::~Session() = default;

void Session::Console(std::string_view cp865) {
  console_ << console_text_.Convert(cp865);
  console_.flush();
}

int Session::Run(const std::function<void()>& program) {
  const int code = RunProgram(program);
  ended_ = true;
  // Shots of the screen as the run leaves it, also after a crash (they show where it stopped).
  for (std::size_t i = next_event_; i < settings_.script.events.size(); ++i) {
    const ScriptEvent& event = settings_.script.events[i];
    if (event.frame != kEndOfRun) continue;
    if (const auto* shot = std::get_if<ShotEvent>(&event.action)) WriteShot(shot->file);
  }
  // A failed shot replaces the program's own exit code, even a nonzero one, but not that of a
  // machine fault.
  if (shot_failed_ && code != kExitMachineFault) return kExitOutputFailed;
  return code;
}

int Session::RunProgram(const std::function<void()>& program) {
  const auto& events = settings_.script.events;
  try {
    // No retrace has come yet, so events of frame 0 are applied here, ahead of the program.
    while (next_event_ < events.size() && events[next_event_].frame == 0) {
      Apply(events[next_event_++].action);
    }
  } catch (const HostStop&) {
    // Closed twice before the program started.
    return 0;
  }
  int code = 0;
  // An empty stop_frame compares unequal to 0, so a run without a limit goes on.
  if (settings_.stop_frame == 0u) {
    // Stopped before the first frame: the program never starts.
    stopped_ = true;
    return 0;
  }
  try {
    // OnRetrace runs inside this call. A HostStop from it unwinds through the program, so
    // program_exited_ stays false for a stopped run.
    code = runtime::RunProgram(pc_->dos(), settings_.program_args, program);
    program_exited_ = true;
  } catch (const HostStop&) {
    stopped_ = true;
    code = 0;
  } catch (const platform::MachineFault& fault) {
    // The console text is finished and flushed first, so that the report follows the program's
    // output.
    console_ << console_text_.Finish();
    console_.flush();
    diagnostics_ << "krol: the emulated PC crashed at frame " << frame_ << ": " << fault.what()
                 << "\n";
    return kExitMachineFault;
  } catch (const std::exception& error) {
    console_ << console_text_.Finish();
    console_.flush();
    diagnostics_ << "krol: internal error at frame " << frame_ << ": " << error.what() << "\n";
    return kExitMachineFault;
  }
  console_ << console_text_.Finish();
  console_.flush();
  // What is left from next_event_ on was never reached: a shot for frame 500 is reported when the
  // program quits at 300. Shots at kEndOfRun are left to Run.
  for (std::size_t i = next_event_; i < events.size(); ++i) {
    const auto* shot = std::get_if<ShotEvent>(&events[i].action);
    if (shot != nullptr && events[i].frame != kEndOfRun) {
      diagnostics_ << "krol: the run ended at frame " << frame_ << ", before frame "
                   << events[i].frame << ": " << shot->file << " not written\n";
      // Asked for and not taken: the run did not do all it was told.
      if (code == 0) code = kExitOutputFailed;
    }
  }
  return code;
}

void Session::OnRetrace(std::uint64_t frame) {
  // Set first, because Record, RequestClose and the reports take the current frame from here.
  frame_ = frame;
  for (FrameListener* listener : listeners_) listener->OnFrame(*this, frame);
  const auto& events = settings_.script.events;
  // The index moves on before Apply runs, so an event that throws, such as a second close, is not
  // met again when Run looks for the end shots.
  while (next_event_ < events.size() && events[next_event_].frame <= frame) {
    Apply(events[next_event_++].action);
  }
  // After a close at frame 100, frames 100 to 799 feed Esc and frame 800 ends the run.
  if (close_frame_ && frame >= *close_frame_) {
    if (frame - *close_frame_ >= kCloseGraceFrames) {
      diagnostics_ << "krol: the program did not end within " << kCloseGraceFrames
                   << " frames of the close; stopped\n";
      HardStop();
    }
    // Esc leaves the pager and then the menu; one at a time, so none is left over.
    if (pc_->bios().KeysWaiting() == 0) pc_->bios().PushKey(kEscKey.scan, kEscKey.character);
  }
  if (settings_.stop_frame && frame >= *settings_.stop_frame) {
    stopped_ = true;
    throw HostStop{};
  }
}

void Session::Apply(const ScriptAction& action) {
  if (const auto* key = std::get_if<KeyEvent>(&action)) {
    PushKey(key->key);
  } else if (const auto* move = std::get_if<MouseMoveEvent>(&action)) {
    MoveMouse(move->x, move->y);
  } else if (const auto* button = std::get_if<ButtonEvent>(&action)) {
    SetMouseButton(button->button, button->down);
  } else if (const auto* shot = std::get_if<ShotEvent>(&action)) {
    WriteShot(shot->file);
  } else if (std::holds_alternative<CloseEvent>(action)) {
    RequestClose();
  }
}

void Session::Record(ScriptAction action) {
  if (record_ == nullptr) return;
  *record_ << FormatScriptEvent(ScriptEvent{ended_ ? kEndOfRun : frame_, std::move(action)})
           << "\n";
  record_->flush();
}

void Session::RequestClose() {
  // Recorded before HardStop can throw, so that a second close is in the recording too.
  Record(CloseEvent{});
  if (close_frame_) HardStop();
  close_frame_ = frame_;
}

void Session::RecordTo(std::ostream* out) {
  record_ = out;
  if (record_ == nullptr) return;
  // The clock's start seeds the program (the window takes the time of day): without it the
  // replay would differ.
  *record_ << "# replay: krol --headless --seed " << settings_.machine.start_ticks
           << " --script FILE, with the run's other options and program arguments\n";
  record_->flush();
}

void Session::HardStop() {
  stopped_ = true;
  throw HostStop{};
}

bool Session::PushKey(BiosKey key) {
  Record(KeyEvent{key});
  return pc_->bios().PushKey(key.scan, key.character);
}

void Session::MoveMouse(int x, int y) {
  Record(MouseMoveEvent{x, y});
  pc_->mouse().MoveTo(x, y);
}

void Session::SetMouseButton(MouseButton button, bool down) {
  Record(ButtonEvent{button, down});
  const std::uint16_t bit =
      button == MouseButton::kLeft ? platform::Mouse::kButtonLeft : platform::Mouse::kButtonRight;
  // SetButtons takes the state of both buttons at once, so the other one is remembered here:
  // releasing left while right is down leaves the right bit set.
  buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
  pc_->mouse().SetButtons(buttons_);
}

// The result refers to the shared rgb_, which the next RenderFrame or WriteShot overwrites.
const std::vector<std::uint8_t>& Session::RenderFrame() {
  pc_->vga().RenderRgb(rgb_.data());
  return rgb_;
}

std::filesystem::path Session::ShotPath(const std::filesystem::path& file) const {
  return file.is_absolute() ? file : settings_.shot_dir / file;
}

bool Session::WriteShot(const std::filesystem::path& file, bool four_three) {
  // A 4:3 shot has no script form; its replay writes the frame as it is.
  Record(ShotEvent{file.string()});
  RenderFrame();
  std::string error;
  if (four_three) {
    const std::vector<std::uint8_t> tall = StretchToFourThree(rgb_.data());
    error = WritePngRgb(ShotPath(file), tall.data(), kFrameWidth, kFourThreeHeight);
  } else {
    error = WritePngRgb(ShotPath(file), rgb_.data(), kFrameWidth, kFrameHeight);
  }
  if (error.empty()) return true;
  diagnostics_ << "krol: screenshot at frame " << frame_ << " failed: " << error << "\n";
  // The run goes on after a failed shot; the flag stays set until Run chooses the exit code.
  shot_failed_ = true;
  return false;
}

}  // namespace host
