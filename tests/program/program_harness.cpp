/*
 * Sets up an emulated PC over a temporary directory, runs a program body on it and records what
 * that body does. The constructor writes the logo, then hooks the retrace and puts recorders in
 * front of INT 10h and INT 21h, so all of it is in place before a run starts. During a run the
 * retrace hook is the clock: it feeds typed keys and fires scripted actions by frame number. Tests
 * therefore queue their input first, call Run or RunBody, and read the recordings afterwards.
 */
#include "program_harness.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "shell/krol.h"

namespace krol_test {

namespace {
// A run that has not ended this many frames after start-up is stuck.
constexpr std::uint64_t kFrameLimit = 20000;

// Thrown out of the retrace hook to unwind a stuck program; RunBody turns it into a
// std::runtime_error.
struct ScriptTimeout {};

}  // namespace

Bytes PatternLogo(std::size_t size) {
  Bytes logo(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The low bit is forced on so that a filled byte is never zero: i = 81 is column 1 and gives
    // 81 * 37 + 1 = 2998, low byte B6h, stored as B7h. i = 83 is column 3 and stays 0.
    const std::size_t column = i % 80;
    // Every fourth byte column stays empty so that the bands show through there.
    logo[i] = column % 4 == 3 ? 0 : static_cast<std::uint8_t>((i * 37 + i / 80) | 0x01);
  }
  return logo;
}

ProgramHarness::ProgramHarness(RunOptions options) {
  platform::MachineConfig config;
  config.dos_directory = dir_;
  config.environment = options.environment;
  config.conventional_kb = options.conventional_kb;
  config.mouse_driver = options.mouse_driver;
  pc_ = std::make_unique<platform::EmulatedPc>(config);
  if (options.write_logo) {
    WriteFile("Krol3.Rix", options.logo.empty() ? PatternLogo() : options.logo);
  }
  pc_->vga().SetRetraceHook([this](std::uint64_t frame) { OnRetrace(frame); });
  InstallVideoRecorder();
  InstallOpenRecorder();
}

ProgramHarness::~ProgramHarness() = default;

void ProgramHarness::WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so use Exists to tell the two apart.
Bytes ProgramHarness::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool ProgramHarness::Exists(const std::string& name) const {
  return std::filesystem::exists(dir_ / name);
}

void ProgramHarness::MakeReadOnly(const std::string& name) {
  std::filesystem::permissions(dir_ / name,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

bool ProgramHarness::PushKey(std::uint8_t scan, std::uint8_t character) {
  return pc_->bios().PushKey(scan, character);
}

void ProgramHarness::MoveMouse(int x, int y) {
  pc_->mouse().MoveTo(x, y);
}

void ProgramHarness::SetMouseButtons(std::uint16_t buttons) {
  pc_->mouse().SetButtons(buttons);
}

void ProgramHarness::At(int frame, std::function<void()> action) {
  script_.emplace(frame, std::move(action));
}

void ProgramHarness::Key(int frame, std::uint8_t scan, std::uint8_t character) {
  At(frame, [this, scan, character] { PushKey(scan, character); });
}

// Replaces any earlier list and starts again at its first key; keys not yet typed are dropped.
void ProgramHarness::Type(std::vector<std::pair<std::uint8_t, std::uint8_t>> keys) {
  typed_ = std::move(keys);
  next_typed_ = 0;
}

void ProgramHarness::OnRetrace(std::uint64_t frame) {
  // Until INT 99h points to RainStep no frame is counted, so neither keys nor actions are
  // delivered. The retrace that first finds the hook becomes frame 0.
  if (start_frame_ < 0) {
    platform::Machine& m = machine();
    if (m.HandlerName(m.GetVector(0x99)) != "RainStep") return;
    start_frame_ = static_cast<std::int64_t>(frame);
  }
  const int relative = static_cast<int>(static_cast<std::int64_t>(frame) - start_frame_);
  if (static_cast<std::uint64_t>(relative) > kFrameLimit) throw ScriptTimeout{};
  // At most one key goes in per retrace, ahead of the actions of the same frame, which therefore
  // already find it in the buffer.
  if (relative >= 1 && next_typed_ < typed_.size() && pc_->bios().KeysWaiting() == 0) {
    PushKey(typed_[next_typed_].first, typed_[next_typed_].second);
    ++next_typed_;
  }
  // An action may call At while this loop runs: inserting leaves multimap iterators valid, and an
  // entry for the current frame lands before `last` and still runs.
  auto [first, last] = script_.equal_range(relative);
  for (auto it = first; it != last; ++it) it->second();
}

void ProgramHarness::InstallVideoRecorder() {
  platform::Machine& m = machine();
  // The old vector must be read before SetVector below; otherwise the recorder would jump to
  // itself.
  const platform::FarPtr bios = m.GetVector(0x10);
  const platform::FarPtr recorder =
      m.RegisterHandler(0xE000, "video recorder", [this, bios](platform::Regs& r) {
        // Mode sets only: the console's teletype output goes through here too.
        if (r.ah() == 0x00) {
          video_calls_.push_back(r.ax);
          if (video_observer_) video_observer_(r.ax);
        }
        machine().JumpFar(bios, r);
      });
  m.SetVector(0x10, recorder);
}

void ProgramHarness::InstallOpenRecorder() {
  platform::Machine& m = machine();
  const platform::FarPtr dos = m.GetVector(0x21);
  const platform::FarPtr recorder =
      m.RegisterHandler(0xE000, "open recorder", [this, dos](platform::Regs& r) {
        if (r.ah() == 0x3D) {
          std::string name;
          // DS:DX points to a zero-terminated name; the bound of 128 stops the scan if no zero
          // turns up.
          for (std::uint16_t i = 0; i < 128; ++i) {
            const char c = static_cast<char>(
                machine().Read8(platform::FarPtr{static_cast<std::uint16_t>(r.dx + i), r.ds}));
            if (c == 0) break;
            name += c;
          }
          opened_files_.push_back(name);
        }
        // Passes the untouched registers on, so the open itself still happens; names are recorded
        // whether or not it succeeds.
        machine().JumpFar(dos, r);
      });
  m.SetVector(0x21, recorder);
}

int ProgramHarness::Run(const std::vector<std::string>& args) {
  return RunBody(shell::KrolMain, args);
}

int ProgramHarness::RunBody(const std::function<void()>& body,
                            const std::vector<std::string>& args) {
  try {
    return runtime::RunProgram(pc_->dos(), args, body);
  } catch (const ScriptTimeout&) {
    throw std::runtime_error("the program did not end within the frame limit");
  }
}

std::string ProgramHarness::Console() const {
  return pc_->dos().ConsoleOutput();
}

std::vector<std::string> ProgramHarness::ConsoleLines() const {
  std::vector<std::string> lines;
  const std::string text = Console();
  std::size_t from = 0;
  // A final CR LF adds no empty line, but a blank line in between is kept: "a\r\n\r\nb" gives "a",
  // "" and "b".
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// Bit 7 is the leftmost pixel and plane k supplies bit k of the colour. For x = 10, line = 2 that
// is byte 161, bit 5.
int ScreenShot::Colour(int x, int line) const {
  const int offset = line * 80 + x / 8;
  const int bit = 7 - x % 8;
  int colour = 0;
  for (int k = 0; k < 4; ++k) colour |= ((planes[k][offset] >> bit) & 1) << k;
  return colour;
}

// Copies 32000 bytes per plane, 400 lines of 80, so later drawing does not change a shot already
// taken.
ScreenShot TakeScreenShot(platform::EmulatedPc& pc) {
  ScreenShot shot;
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t* plane = pc.vga().Plane(k);
    shot.planes[k].assign(plane, plane + 32000);
  }
  for (int i = 0; i < 256; ++i) shot.dac[i] = pc.vga().Dac(i);
  return shot;
}

}  // namespace krol_test
