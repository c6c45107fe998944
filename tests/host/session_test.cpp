// The runner's contract, on small DOS programs written for the case: frames, script input,
// screenshots, close, stop, exit codes, console text and recordings.
#include "host/session.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/launch_options.h"
#include "host/run_setup.h"
#include "platform/bios.h"
#include "platform/mouse.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Returns at the start of the next vertical retrace, as a program polling 3DAh sees it.
void NextRetrace() {
  while (pc::In8(0x3DA) & 0x08) {
  }
  while (!(pc::In8(0x3DA) & 0x08)) {
  }
}

// INT 16h: the waiting key (scan << 8 | char), taken from the buffer; 0 when none.
std::uint16_t TakeKey() {
  platform::Regs r;
  r.ax = 0x0100;
  pc::Int(0x16, r);
  if (r.zero()) return 0;
  r.ax = 0x0000;
  pc::Int(0x16, r);
  return r.ax;
}

std::string Hex(unsigned v, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "shots");
    settings_.machine.dos_directory = dir_;
    settings_.machine.card_installed = false;
    settings_.shot_dir = dir_ / "shots";
  }
  void UseScript(const std::string& text) {
    const ScriptResult r = ParseScript(text);
    ASSERT_TRUE(r.ok()) << r.error;
    settings_.script = r.script;
  }

  // Runs `program` in a fresh session; the session stays for inspection until the next run.
  int Run(const std::function<void()>& program) {
    console_.str("");
    diagnostics_.str("");
    session_ = std::make_unique<Session>(settings_, console_, diagnostics_);
    return session_->Run(program);
  }

  krol_test::TempDir temp_{"krol-session"};
  const fs::path& dir_ = temp_.path();
  SessionSettings settings_;
  std::ostringstream console_;
  std::ostringstream diagnostics_;
  std::unique_ptr<Session> session_;
};

TEST_F(SessionTest, ExitCodeArgumentsAndConsoleTextPassThrough) {
  settings_.program_args = {"/-", "/+", "x y"};
  const int code = Run([] {
    runtime::WriteLn("KROL \xE4\xE1");
    for (int i = 1; i <= runtime::ParamCount(); ++i)
      runtime::WriteLn("[" + runtime::ParamStr(i) + "]");
    runtime::Halt(5);
  });
  EXPECT_EQ(code, 5);
  EXPECT_TRUE(session_->program_exited());
  // The command tail joins the arguments with blanks, as DOS does.
  EXPECT_EQ(console_.str(), "KROL \u03a3\u00df\n[/-]\n[/+]\n[x]\n[y]\n");
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(SessionTest, StopFrameEndsTheRunAtThatRetraceWithCodeZero) {
  for (std::uint64_t stop : {1u, 2u, 70u, 357u}) {
    settings_.stop_frame = stop;
    std::uint64_t seen = 0;
    const int code = Run([&] {
      for (;;) {
        NextRetrace();
        ++seen;
      }
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(session_->stopped());
    EXPECT_FALSE(session_->program_exited());
    EXPECT_EQ(session_->frame(), stop);
    EXPECT_EQ(session_->pc().vga().FrameCount(), stop);
    // The program never returned from the retrace of the stop frame.
    EXPECT_EQ(seen, stop - 1);
    EXPECT_EQ(session_->pc().machine().Now(), platform::Vga::RetraceStartTime(stop));
  }
}

TEST_F(SessionTest, StopFrameZeroTakesFrameZeroShotsAndRunsNothing) {
  UseScript("0 shot zero.png\n");
  settings_.stop_frame = 0;
  bool ran = false;
  EXPECT_EQ(Run([&] { ran = true; }), 0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(session_->stopped());
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "zero.png"));
}

TEST_F(SessionTest, ProgramThatEndsEarlyKeepsItsOwnCode) {
  settings_.stop_frame = 1000;
  EXPECT_EQ(Run([] {
              for (int i = 0; i < 10; ++i) NextRetrace();
              runtime::Halt(1);
            }),
            1);
  EXPECT_FALSE(session_->stopped());
  EXPECT_EQ(session_->frame(), 10u);
}

TEST_F(SessionTest, ScriptInputArrivesAtItsFrame) {
  UseScript(
      "0 key a\n"
      "5 key Down\n"
      "5 key F3\n"
      "9 mouse 300 200\n"
      "9 press left\n"
      "12 press right\n"
      "12 release left\n"
      "15 key Esc\n");
  settings_.stop_frame = 100;
  std::vector<std::string> log;
  const int code = Run([&] {
    platform::Regs r;
    r.ax = 0;
    pc::Int(0x33, r);  // reset; ranges stay at the driver's defaults of 640x200
    r.ax = 8;
    r.cx = 0;
    r.dx = 399;
    pc::Int(0x33, r);
    std::uint16_t buttons = 0;
    for (;;) {
      const std::uint64_t frame = session_->pc().vga().FrameCount();
      while (const std::uint16_t key = TakeKey()) {
        log.push_back(std::to_string(frame) + " key " + Hex(key, 4));
        if ((key & 0xFF) == 0x1B) runtime::Halt(0);
      }
      r = {};
      r.ax = 3;
      pc::Int(0x33, r);
      if (r.bx != buttons) {
        buttons = r.bx;
        log.push_back(std::to_string(frame) + " mouse " + std::to_string(r.cx) + "," +
                      std::to_string(r.dx) + " " + std::to_string(r.bx));
      }
      NextRetrace();
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(log,
            (std::vector<std::string>{"0 key 1E61", "5 key 5000", "5 key 3D00", "9 mouse 300,200 1",
                                      "12 mouse 300,200 2", "15 key 011B"}));
}

// Reads an RGB PNG back.
std::vector<std::uint8_t> ReadPng(const fs::path& file, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return rgb;
}

// Mode 0Eh turned to 400 lines, the left half in colour 1, colour 0 and 1 set in the DAC.
void DrawTwoColours(std::uint8_t r0, std::uint8_t g0, std::uint8_t b0) {
  platform::Regs r;
  r.ax = 0x000E;
  pc::Int(0x10, r);
  pc::Out16(0x3D4, 0x0009);
  pc::Out8(0x3C8, 0);
  for (std::uint8_t v : {r0, g0, b0, std::uint8_t{63}, std::uint8_t{0}, std::uint8_t{0}}) {
    pc::Out8(0x3C9, v);
  }
  pc::Out16(0x3C4, 0x0102);  // map mask: plane 0
  for (int line = 0; line < 400; ++line) {
    for (int b = 0; b < 40; ++b)
      pc::Poke8(pc::FarPtr{static_cast<std::uint16_t>(line * 80 + b), 0xA000}, 0xFF);
  }
}

TEST_F(SessionTest, ShotsWriteTheShownFrameWithDacValuesWidened) {
  UseScript("3 shot early.png\n20 shot sub/late.png\n");
  fs::create_directories(dir_ / "shots" / "sub");
  settings_.stop_frame = 30;
  const int code = Run([] {
    NextRetrace();
    NextRetrace();
    NextRetrace();
    NextRetrace();
    DrawTwoColours(32, 1, 17);
    for (;;) NextRetrace();
  });
  EXPECT_EQ(code, 0);
  int w = 0, h = 0;
  // At frame 3 the machine still shows its empty text screen: black but for the cursor, in
  // light grey on lines 13 and 14 of the top-left cell.
  const auto early = ReadPng(dir_ / "shots" / "early.png", w, h);
  ASSERT_FALSE(early.empty());
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  std::vector<std::uint8_t> text_screen(640 * 400 * 3, 0);
  for (int y = 13; y <= 14; ++y) {
    std::fill_n(text_screen.begin() + static_cast<std::ptrdiff_t>(y * 640 * 3), 8 * 3, 0xAA);
  }
  EXPECT_EQ(early, text_screen);
  const auto late = ReadPng(dir_ / "shots" / "sub" / "late.png", w, h);
  ASSERT_EQ(late.size(), 640u * 400 * 3);
  auto pixel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 3;
    return std::vector<int>{late[i], late[i + 1], late[i + 2]};
  };
  // (v << 2) | (v >> 4): 63 -> 255, 32 -> 130, 17 -> 69, 1 -> 4.
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(319, 399), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(320, 0), (std::vector<int>{130, 4, 69}));
  EXPECT_EQ(pixel(639, 399), (std::vector<int>{130, 4, 69}));
}

TEST_F(SessionTest, FailedShotIsReportedAndMakesTheRunFail) {
  UseScript("2 shot missing-dir/a.png\n");
  settings_.stop_frame = 5;
  EXPECT_EQ(Run([] {
              for (;;) NextRetrace();
            }),
            kExitOutputFailed);
  EXPECT_NE(diagnostics_.str().find("missing-dir/a.png"), std::string::npos);
}

TEST_F(SessionTest, ShotAfterTheEndIsReportedNotWritten) {
  UseScript("500 shot late.png\n");
  EXPECT_EQ(Run([] {
              NextRetrace();
              runtime::Halt(0);
            }),
            kExitOutputFailed);
  EXPECT_FALSE(fs::exists(dir_ / "shots" / "late.png"));
  EXPECT_NE(diagnostics_.str().find("late.png not written"), std::string::npos);
}

// Shots at the end show the screen as the run leaves it: after the program's exit (the text it
// printed last) and after a stop; the recording keeps them at the end.
TEST_F(SessionTest, EndShotsShowTheScreenTheRunLeaves) {
  UseScript("end shot last.png\n");
  std::ostringstream recording;
  console_.str("");
  diagnostics_.str("");
  session_ = std::make_unique<Session>(settings_, console_, diagnostics_);
  session_->RecordTo(&recording);
  EXPECT_EQ(session_->Run([] {
    NextRetrace();
    runtime::WriteLn("bye");
    runtime::Halt(3);
  }),
            3);
  EXPECT_EQ(diagnostics_.str(), "");
  int w = 0, h = 0;
  const auto last = ReadPng(dir_ / "shots" / "last.png", w, h);
  ASSERT_EQ(last.size(), 640u * 400 * 3);
  // "bye" on row 0 in light grey: its glyphs have lit pixels in the first 24 columns.
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) lit += last[(static_cast<std::size_t>(y) * 640 + x) * 3] == 0xAA;
  }
  EXPECT_GT(lit, 20);
  EXPECT_NE(recording.str().find("\nend shot last.png\n"), std::string::npos) << recording.str();

  fs::remove(dir_ / "shots" / "last.png");
  settings_.stop_frame = 5;
  EXPECT_EQ(Run([] {
              for (;;) NextRetrace();
            }),
            0);
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "last.png"));
}

// Leaves a pager on Esc, then ends on the next Esc, like the magazine.
void TwoLevelProgram(std::vector<std::uint64_t>& esc_frames, platform::Vga& vga) {
  int level = 2;
  for (;;) {
    if (const std::uint16_t key = TakeKey(); (key & 0xFF) == 0x1B) {
      esc_frames.push_back(vga.FrameCount());
      if (--level == 0) {
        runtime::WriteLn("bye");
        return;
      }
    }
    NextRetrace();
  }
}

TEST_F(SessionTest, CloseEndsTheProgramThroughItsOwnWayOut) {
  UseScript("40 close\n");
  std::vector<std::uint64_t> esc_frames;
  const int code = Run([&] { TwoLevelProgram(esc_frames, session_->pc().vga()); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(session_->program_exited());
  EXPECT_EQ(console_.str(), "bye\n");
  // One Esc at a time: the second comes once the first has been taken.
  EXPECT_EQ(esc_frames, (std::vector<std::uint64_t>{40, 41}));
  EXPECT_EQ(session_->pc().bios().KeysWaiting(), 0);
}

TEST_F(SessionTest, CloseFallsBackToAHardStop) {
  UseScript("10 close\n");
  auto deaf = [] {
    for (;;) {
      TakeKey();
      NextRetrace();
    }
  };
  EXPECT_EQ(Run(deaf), 0);
  EXPECT_TRUE(session_->stopped());
  EXPECT_EQ(session_->frame(), 10 + Session::kCloseGraceFrames);
  EXPECT_NE(diagnostics_.str().find("did not end"), std::string::npos);

  // A second close, as in the window, stops at once (and so does its replay).
  UseScript("10 close\n25 close\n");
  EXPECT_EQ(Run(deaf), 0);
  EXPECT_TRUE(session_->stopped());
  EXPECT_EQ(session_->frame(), 25u);
  UseScript("0 close\n0 close\n");
  bool ran = false;
  EXPECT_EQ(Run([&] { ran = true; }), 0);
  EXPECT_FALSE(ran);
}

TEST_F(SessionTest, MachineFaultIsReportedLoudly) {
  const int code = Run([] {
    runtime::Write("before");
    platform::Regs r;
    r.ax = 0x5D00;  // a DOS function this PC does not have
    pc::Int(0x21, r);
  });
  EXPECT_EQ(code, kExitMachineFault);
  EXPECT_EQ(console_.str(), "before");
  EXPECT_NE(diagnostics_.str().find("crashed"), std::string::npos);

  // An error of the host's own in the middle of a run ends it the same way, not in a crash.
  UseScript("3 key a\n");
  EXPECT_EQ(Run([] {
              for (;;) {
                if (TakeKey() != 0) throw std::runtime_error("no more");
                NextRetrace();
              }
            }),
            kExitMachineFault);
  EXPECT_NE(diagnostics_.str().find("internal error at frame 3: no more"), std::string::npos)
      << diagnostics_.str();
}

TEST_F(SessionTest, RecordingReplaysTheRunExactly) {
  UseScript("3 key x\n8 mouse 10 20\n8 press right\n9 release right\n12 key Esc\n30 close\n");
  const fs::path recording = dir_ / "run.krs";
  auto program = [&] {
    platform::Regs r;
    r.ax = 0;
    pc::Int(0x33, r);
    std::vector<std::uint64_t> esc;
    for (int i = 0;; ++i) {
      const std::uint16_t key = TakeKey();
      r = {};
      r.ax = 3;
      pc::Int(0x33, r);
      runtime::Write(Hex(key, 4) + Hex(r.bx, 1) + Hex(r.cx, 3) + " ");
      if ((key & 0xFF) == 0x1B) esc.push_back(session_->frame());
      if (esc.size() == 2) return;
      NextRetrace();
    }
  };
  std::ofstream out(recording);
  console_.str("");
  session_ = std::make_unique<Session>(settings_, console_, diagnostics_);
  session_->RecordTo(&out);
  ASSERT_EQ(session_->Run(program), 0);
  out.close();
  const std::string first = console_.str();

  std::ifstream in(recording);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("30 close"), std::string::npos) << text.str();
  // It names the clock start that seeded the run, as a --seed that gives it back.
  const std::string seed = "--seed " + std::to_string(settings_.machine.start_ticks) + " --script";
  EXPECT_EQ(text.str().rfind("# replay: krol --headless " + seed, 0), 0u) << text.str();
  EXPECT_EQ(StartTicksForSeed(settings_.machine.start_ticks), settings_.machine.start_ticks);
  UseScript(text.str());
  ASSERT_EQ(Run(program), 0);
  EXPECT_EQ(console_.str(), first);
}

// Ctrl+C or SIGTERM in a headless run: the first ends the program through its own way out
// (so the WAV file gets finished), the second stops at once; the handlers go with the run.
TEST_F(SessionTest, HeadlessInterruptClosesThenStops) {
  settings_.machine.card_installed = true;
  HeadlessSettings headless;
  headless.wav = dir_ / "a.wav";
  std::ostringstream out, err;
  const int code = RunHeadless(
      settings_, headless,
      [] {
        for (int i = 0; i < 5; ++i) NextRetrace();
        std::raise(SIGTERM);
        for (int level = 2;;) {
          if ((TakeKey() & 0xFF) == 0x1B && --level == 0) {
            runtime::WriteLn("bye");
            return;
          }
          NextRetrace();
        }
      },
      out, err);
  EXPECT_EQ(code, 128 + SIGTERM);  // the exit status says how the run ended
  EXPECT_EQ(out.str(), "bye\n");
  EXPECT_NE(err.str().find("interrupted"), std::string::npos) << err.str();
  // A finished WAV file: its RIFF size covers the whole file.
  std::ifstream wav_file(dir_ / "a.wav", std::ios::binary);
  const std::string wav{std::istreambuf_iterator<char>(wav_file), {}};
  ASSERT_GT(wav.size(), 44u);
  const auto riff = static_cast<std::uint32_t>(
      static_cast<std::uint8_t>(wav[4]) | static_cast<std::uint8_t>(wav[5]) << 8 |
      static_cast<std::uint8_t>(wav[6]) << 16 | static_cast<std::uint8_t>(wav[7]) << 24);
  EXPECT_EQ(riff, wav.size() - 8);

  out.str("");
  headless.wav.reset();
  EXPECT_EQ(RunHeadless(
                settings_, headless,
                [] {
                  NextRetrace();
                  std::raise(SIGTERM);
                  std::raise(SIGTERM);
                  for (;;) {
                    TakeKey();
                    NextRetrace();
                  }
                },
                out, err),
            128 + SIGTERM);
  EXPECT_EQ(out.str(), "");
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(SessionTest, HeadlessRunnerReportsAnUnwritableRecording) {
  HeadlessSettings headless;
  headless.record = dir_ / "no-such-dir" / "r.krs";
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(
                settings_, headless, [] {}, out, err),
            kExitOutputFailed);
  EXPECT_NE(err.str().find("r.krs"), std::string::npos);
}

}  // namespace
}  // namespace host
