// A fresh emulated PC per test with its own DOS directory, on which the magazine (or a piece of
// it) runs as a DOS program, driven by input scripted against the frame count.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/vga.h"
#include "tests/support/temp_dir.h"

namespace krol_test {

using Bytes = std::vector<std::uint8_t>;

struct RunOptions {
  std::vector<std::string> environment;
  std::uint32_t conventional_kb = 640;
  bool mouse_driver = true;
  // Krol3.Rix as written into the directory; by default a full logo of 21,600 bytes.
  bool write_logo = true;
  Bytes logo;
};

// A logo of three full planes whose bytes are a fixed pattern with empty stretches.
Bytes PatternLogo(std::size_t size = 21600);

class ProgramHarness {
 public:
  explicit ProgramHarness(RunOptions options = {});
  ~ProgramHarness();
  ProgramHarness(const ProgramHarness&) = delete;
  ProgramHarness& operator=(const ProgramHarness&) = delete;

  platform::EmulatedPc& pc() { return *pc_; }
  platform::Machine& machine() { return pc_->machine(); }
  const std::filesystem::path& dir() const { return dir_; }

  void WriteFile(const std::string& name, const Bytes& bytes);
  Bytes ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void MakeReadOnly(const std::string& name);

  // Input as the host gives it: a key into the BIOS buffer, the pointer and the buttons.
  bool PushKey(std::uint8_t scan, std::uint8_t character);
  void MoveMouse(int x, int y);
  void SetMouseButtons(std::uint16_t buttons);

  // Runs `action` at the start of the vertical retrace `frame` frames after the program has
  // hooked its falling dots (frame 0 is the first retrace after that). Several actions may
  // share a frame; they run in the order they were added.
  void At(int frame, std::function<void()> action);
  void Key(int frame, std::uint8_t scan, std::uint8_t character);
  // Types these keys (scan, character) one at a time from frame 1 on: the next key goes into
  // the BIOS buffer whenever the buffer is empty, so none is lost while the program is busy.
  void Type(std::vector<std::pair<std::uint8_t, std::uint8_t>> keys);
  // Presses Esc in the menu at `frame` (the usual end of a scripted run).
  void EscAt(int frame) { Key(frame, 0x01, 0x1B); }

  // Runs the whole magazine with these arguments; returns its exit code.
  int Run(const std::vector<std::string>& args = {});
  // Runs `body` as the DOS program instead (for single steps of the program).
  int RunBody(const std::function<void()>& body, const std::vector<std::string>& args = {});

  std::string Console() const;
  std::vector<std::string> ConsoleLines() const;

  // Called with AX on every INT 10h mode set, before the BIOS sees it.
  void OnVideoCall(std::function<void(std::uint16_t ax)> observer) {
    video_observer_ = std::move(observer);
  }
  // The AX value of every INT 10h mode set (AH = 00h), in order.
  const std::vector<std::uint16_t>& VideoCalls() const { return video_calls_; }
  // The name of every file the program opens (INT 21h 3Dh), in order.
  const std::vector<std::string>& OpenedFiles() const { return opened_files_; }
  // True once the program has hooked its falling dots.
  bool Started() const { return start_frame_ >= 0; }

 private:
  void OnRetrace(std::uint64_t frame);
  void InstallVideoRecorder();
  void InstallOpenRecorder();

  krol_test::TempDir temp_{"krol-program"};
  const std::filesystem::path& dir_ = temp_.path();
  std::unique_ptr<platform::EmulatedPc> pc_;
  std::multimap<int, std::function<void()>> script_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> typed_;
  std::size_t next_typed_ = 0;
  std::int64_t start_frame_ = -1;
  std::vector<std::uint16_t> video_calls_;
  std::function<void(std::uint16_t)> video_observer_;
  std::vector<std::string> opened_files_;
};

// ---- Screen inspection ----
struct ScreenShot {
  std::array<Bytes, 4> planes;
  std::array<platform::DacColour, 256> dac;

  std::uint8_t At(int plane, int offset) const { return planes[plane][offset]; }
  int Colour(int x, int line) const;
};
ScreenShot TakeScreenShot(platform::EmulatedPc& pc);

}  // namespace krol_test
