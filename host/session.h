// One run of a DOS program on a fresh emulated PC, as both front ends drive it: the console goes
// to a host stream (as UTF-8), script events and screenshots happen at their frames, a close
// request ends the program through its own shutdown (Esc until it quits, a hard stop after a
// grace period or at a second close), the run stops at a given frame, and a front end gets every
// frame to present it and feed input. Frame n is the n-th start of a vertical retrace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/console_text.h"
#include "host/script.h"
#include "platform/emulated_pc/emulated_pc.h"

namespace host {

// Thrown from inside the machine (the retrace hook) to stop a run; caught by Session::Run.
struct HostStop {};

struct SessionSettings {
  platform::MachineConfig machine;
  std::vector<std::string> program_args;
  Script script;
  // Stop at this frame (after its events and screenshots).
  std::optional<std::uint64_t> stop_frame;
  // Base for relative screenshot names.
  std::filesystem::path shot_dir = ".";
};

// What a front end does once a frame: present it, read host input, pace, play audio.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual void OnFrame(class Session& session, std::uint64_t frame) = 0;
};

class Session {
 public:
  // Frames that the program gets, after a close request, to end through its own shutdown.
  static constexpr std::uint64_t kCloseGraceFrames = 70 * 10;

  Session(const SessionSettings& settings, std::ostream& console, std::ostream& diagnostics);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::EmulatedPc& pc() { return *pc_; }
  void AddListener(FrameListener* listener) { listeners_.push_back(listener); }

  // Runs `program` to its end, or to the stop frame, a hard stop or a machine fault. Returns
  // the exit code: the program's, 0 when the run was stopped, kExitMachineFault on a crash
  // (of the emulated PC, or an error of the host's own in the middle of the run),
  // kExitOutputFailed when a screenshot could not be written. Shots at the end of the run
  // (kEndOfRun) are written last.
  int Run(const std::function<void()>& program);

  // As closing the window: from this frame on the program is asked to quit. A second close
  // means its own shutdown is not wanted any more: the run stops at once.
  void RequestClose();
  bool Closing() const { return close_frame_.has_value(); }
  // Ends the run at once (from within a frame).
  [[noreturn]] void HardStop();

  // Every input from here on (script, window, screenshots, close) goes to `out` as a script
  // that replays the run headless, frame for frame, with the seed its first line names;
  // nullptr stops recording.
  void RecordTo(std::ostream* out);

  // Input, as the host delivers it.
  bool PushKey(BiosKey key);
  void MoveMouse(int x, int y);
  void SetMouseButton(MouseButton button, bool down);

  // The frame as shown now, 640x400 RGB.
  const std::vector<std::uint8_t>& RenderFrame();
  // Writes the frame shown now as a PNG; false (and a report) if it could not be written.
  bool WriteShot(const std::filesystem::path& file, bool four_three = false);
  std::filesystem::path ShotPath(const std::filesystem::path& file) const;

  // Where the host's own messages go (standard error for the launcher).
  std::ostream& diagnostics() { return diagnostics_; }
  std::uint64_t frame() const { return frame_; }
  bool stopped() const { return stopped_; }
  bool program_exited() const { return program_exited_; }

 private:
  int RunProgram(const std::function<void()>& program);
  void OnRetrace(std::uint64_t frame);
  void Apply(const ScriptAction& action);
  void Console(std::string_view cp865);
  void Record(ScriptAction action);

  SessionSettings settings_;
  std::ostream& console_;
  std::ostream& diagnostics_;
  ConsoleText console_text_;
  std::vector<FrameListener*> listeners_;
  std::ostream* record_ = nullptr;
  std::size_t next_event_ = 0;
  std::uint64_t frame_ = 0;
  std::optional<std::uint64_t> close_frame_;
  std::uint16_t buttons_ = 0;
  std::vector<std::uint8_t> rgb_;
  bool shot_failed_ = false;
  bool stopped_ = false;
  bool program_exited_ = false;
  bool ended_ = false;  // the run is over: what is recorded now happens at its end
  // Last, so that the machine goes first and nothing in it outlives what its hooks reach.
  std::unique_ptr<platform::EmulatedPc> pc_;
};

}  // namespace host
