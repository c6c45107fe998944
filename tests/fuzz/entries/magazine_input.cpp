// The magazine on a damaged logo and content file: start-up, every menu item opened and paged
// through, and the shutdown.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "magazine/article_pager.h"
#include "magazine/menu.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "shell/krol.h"
#include "tests/fuzz/entries/fuzz_entries.h"
#include "tests/fuzz/entries/machine_state.h"
#include "tests/support/temp_dir.h"

namespace krol_fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames from the start of the falling dots to the end of the run, beyond which it is stuck. The
// embedded issue walked in full takes about a third of this.
constexpr std::uint64_t kFrameLimit = 60000;
// Page turns per article: the article table holds 88 pages, 44 pairs.
constexpr int kMaxTurns = 44;
constexpr std::size_t kLogoBytes = 3 * 7200;

struct Key {
  std::uint8_t scan, character;
};
constexpr Key kEnter{0x1C, 0x0D};
constexpr Key kEsc{0x01, 0x1B};
constexpr Key kDown{0x50, 0x00};
constexpr Key kRight{0x4D, 0x00};

void WriteHostFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string NameAt(platform::Machine& m, const platform::Regs& r) {
  std::string name;
  for (std::uint16_t i = 0; i < 128; ++i) {
    const char c =
        static_cast<char>(m.Read8(platform::FarPtr{static_cast<std::uint16_t>(r.dx + i), r.ds}));
    if (c == 0) break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// Walks the magazine the way a reader would, one key whenever the program polls an empty
// keyboard: open the selected item, turn its pages to the end, back to the menu, the next item;
// when the selection no longer moves, Esc (again and again, until the program has ended).
class Walker {
 public:
  explicit Walker(platform::EmulatedPc& pc) : pc_(pc) {}

  // The program asks whether a key is waiting.
  void OnPoll() {
    if (!started_ || pc_.bios().KeysWaiting() != 0) return;
    switch (mode_) {
      case Mode::kMenu:
        Push(kEnter);
        mode_ = Mode::kArticle;
        turns_ = 0;
        ++opened_;
        break;
      case Mode::kArticle:
        if (magazine::ArticlePage + 1 < magazine::ArticlePageCount && turns_ < kMaxTurns) {
          Push(kRight);
          ++turns_;
          ++turnsInAll_;
        } else {
          Push(kEsc);
          mode_ = Mode::kNext;
        }
        break;
      case Mode::kNext:
        selection_ = {magazine::MenuSel, magazine::MenuPage};
        Push(kDown);
        mode_ = Mode::kMoved;
        break;
      case Mode::kMoved: {
        const std::pair<int, int> now{magazine::MenuSel, magazine::MenuPage};
        if (now == selection_) {
          Push(kEsc);
          mode_ = Mode::kDone;
        } else {
          Push(kEnter);
          mode_ = Mode::kArticle;
          turns_ = 0;
          ++opened_;
        }
        break;
      }
      case Mode::kDone:
        Push(kEsc);
        break;
    }
  }

  // A line for KROL_FUZZ_TRACE: how far the walk went.
  std::string Summary() const {
    return std::to_string(frames_) + " frames, " + std::to_string(opened_) + " articles opened, " +
           std::to_string(turnsInAll_) + " page turns";
  }

  void OnRetrace() {
    platform::Machine& m = pc_.machine();
    if (!started_) {
      if (m.HandlerName(m.GetVector(0x99)) != "RainStep") return;
      started_ = true;
    }
    Require(++frames_ <= kFrameLimit, "the magazine did not end within the frame limit");
  }

 private:
  enum class Mode { kMenu, kArticle, kNext, kMoved, kDone };
  void Push(Key k) { pc_.bios().PushKey(k.scan, k.character); }

  platform::EmulatedPc& pc_;
  bool started_ = false;
  std::uint64_t frames_ = 0;
  Mode mode_ = Mode::kMenu;
  int turns_ = 0;
  int opened_ = 0;
  int turnsInAll_ = 0;
  std::pair<int, int> selection_{};
};

}  // namespace

std::vector<std::uint8_t> MagazineInput(std::uint16_t logoBytes, const Bytes& content) {
  Bytes input(2 + content.size());
  input[0] = static_cast<std::uint8_t>(logoBytes & 0xFF);
  input[1] = static_cast<std::uint8_t>(logoBytes >> 8);
  std::copy(content.begin(), content.end(), input.begin() + 2);
  return input;
}

int RunMagazineInput(const std::uint8_t* data, std::size_t size) {
  static const krol_test::TempDir dir("krol-fuzz-magazine");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
  const std::size_t logoBytes = size >= 2 ? data[0] | (data[1] << 8) : kLogoBytes;
  const std::uint8_t* content = data + std::min<std::size_t>(size, 2);
  const std::size_t contentBytes = size >= 2 ? size - 2 : 0;
  Bytes logo(logoBytes);
  for (std::size_t i = 0; i < logo.size(); ++i)
    logo[i] = static_cast<std::uint8_t>(i * 37 + i / 80);
  WriteHostFile(dir / "Krol3.Rix", logo.data(), logo.size());

  // No card and no tunes: the music has targets of its own, and without it a run is quick.
  platform::MachineConfig config;
  config.dos_directory = dir.path();
  config.card_installed = false;
  platform::EmulatedPc pc(config);
  platform::Machine& m = pc.machine();

  // The program writes its own content file; the damaged one replaces it when it is opened.
  const platform::FarPtr dos = m.GetVector(0x21);
  m.SetVector(0x21, m.RegisterHandler(0xE000, "content swap", [&](platform::Regs& r) {
    if (r.ah() == 0x3D && NameAt(m, r) == "shit.stf") {
      WriteHostFile(dir / "shit.stf", content, contentBytes);
    }
    m.JumpFar(dos, r);
  }));
  Walker walker(pc);
  const platform::FarPtr keyboard = m.GetVector(0x16);
  m.SetVector(0x16, m.RegisterHandler(0xE000, "reader", [&](platform::Regs& r) {
    if (r.ah() == 0x01) walker.OnPoll();
    m.JumpFar(keyboard, r);
  }));
  pc.vga().SetRetraceHook([&](std::uint64_t) { walker.OnRetrace(); });

  const MachineState before = TakeMachineState(pc);
  const int code = runtime::RunProgram(pc.dos(), {}, shell::KrolMain);
  if (std::getenv("KROL_FUZZ_TRACE") != nullptr) {
    std::fprintf(stderr, "magazine: exit code %d, %s\n", code, walker.Summary().c_str());
  }
  // 0 after Esc; 100 when the content makes the index or an article read past its end; 2 when
  // there is no logo file (a zero-length one is there).
  Require(code == 0 || code == 100, "the magazine ended with code " + std::to_string(code));
  RequireRestored(before, pc, "after the magazine ended");
  Require(m.Read8(platform::Bios::kVideoMode) == 0x03, "the magazine did not leave text mode");
  if (code == 0) Require(!std::filesystem::exists(dir / "shit.stf"), "shit.stf left behind");
  return 0;
}

}  // namespace krol_fuzz
