#include "issue_text.h"

#include <stdlib.h>

#include <system_error>

#include "magazine/article_pager.h"
#include "magazine/content.h"
#include "magazine/menu.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/runtime.h"
#include "display/program_data.h"
#include "shell/startup.h"

namespace krol_app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kFrameVector = 0x99;

// A private directory that goes away with its contents.
class TempDirectory {
 public:
  TempDirectory() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "krol-export-XXXXXX").string();
    if (!ec && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool HasRows(const PageRows& page) {
  for (const magazine::RowText& row : page) {
    if (row.length > 0) return true;
  }
  return false;
}

// Whether a page of an article shows anything: markup bytes and blanks show nothing.
bool ShowsText(const PageRows& page) {
  for (const magazine::RowText& row : page) {
    for (int k = 1; k <= row.length; ++k) {
      switch (row.At(k)) {
        case magazine::kHeadingMark:
        case magazine::kNoIndentMark:
        case magazine::kEndMark:
        case 0x00:
        case 0x20:
        case 0xFF:
          break;
        default:
          return true;
      }
    }
  }
  return false;
}

// The program body: the start-up's content steps, then every item's article.
void ReadIssueBody(bool write_embedded, IssueText& out) {
  shell::ResetProgramState();
  display::PlaceProgramData();
  if (write_embedded) magazine::WriteContentFile();
  magazine::OpenContent();
  magazine::ArticleTable = runtime::GetMem(magazine::kArticleTableBytes);
  // The article loader waits for one frame, which raises the dots' interrupt: nothing falls
  // here, so the vector points at a routine that does nothing while the loader runs.
  pc::Cli();
  const pc::FarPtr saved = pc::ReadVectorEntry(kFrameVector);
  pc::WriteVectorEntry(kFrameVector, pc::RegisterHandler("export frame", [](pc::Regs&) {}));
  pc::Sti();

  int last_page = 0;
  for (int page = 1; page <= magazine::kMenuPages; ++page) {
    PageRows rows;
    for (int row = 1; row <= magazine::kPageRows; ++row) {
      rows[row - 1] = magazine::MenuRow(page, row);
    }
    if (HasRows(rows)) last_page = page;
    out.menu_pages.push_back(rows);
  }
  out.menu_pages.resize(static_cast<std::size_t>(last_page));

  // Display slot n of the first pair is menu slot n.
  magazine::MenuPage = 1;
  for (int slot = 1; slot <= last_page * magazine::kPageRows; ++slot) {
    if (!magazine::Selectable(slot) || magazine::MenuSlotRow(slot).length == 0) continue;
    IssueArticle article;
    article.page = (slot - 1) / magazine::kPageRows + 1;
    article.row = (slot - 1) % magazine::kPageRows + 1;
    if (magazine::ArticleStart(slot) != 0) {
      magazine::LoadArticle(static_cast<std::uint16_t>(slot));
      for (int q = 1; q <= magazine::ArticlePageCount && q <= magazine::kArticleTablePages; ++q) {
        PageRows rows;
        for (int r = 1; r <= magazine::kPageRows; ++r) rows[r - 1] = magazine::ArticleRow(q, r);
        article.pages.push_back(rows);
      }
      // The page that holds only the closing 7Fh (or nothing) is no page to read.
      while (!article.pages.empty() && !ShowsText(article.pages.back())) article.pages.pop_back();
    }
    out.articles.push_back(std::move(article));
  }

  pc::Cli();
  pc::WriteVectorEntry(kFrameVector, saved);
  pc::Sti();
}

}  // namespace

IssueRead ReadIssue(const std::optional<fs::path>& content_file) {
  IssueRead result;
  TempDirectory dir;
  if (dir.path().empty()) {
    result.error = "cannot make a temporary directory";
    return result;
  }
  if (content_file) {
    std::error_code ec;
    if (!fs::is_regular_file(*content_file, ec)) {
      result.error = "cannot read " + content_file->string() + ": not a file";
      return result;
    }
    fs::copy_file(*content_file, dir.path() / "shit.stf", ec);
    // The program opens its content for reading and writing: a read-only original must do.
    if (!ec)
      fs::permissions(dir.path() / "shit.stf", fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) {
      result.error = "cannot read " + content_file->string() + ": " + ec.message();
      return result;
    }
  }
  platform::MachineConfig config;
  config.dos_directory = dir.path();
  config.mouse_driver = false;
  config.card_installed = false;
  platform::EmulatedPc pc(config);
  const std::string name = content_file ? content_file->string() : "the embedded issue";
  int code = 0;
  try {
    code = runtime::RunProgram(pc.dos(), {},
                               [&] { ReadIssueBody(!content_file.has_value(), result.text); });
  } catch (const platform::MachineFault& fault) {
    result.error = name + ": the emulated PC crashed while reading it: " + fault.what();
    return result;
  }
  if (code != 0) {
    // The program's own one-line report says which read failed.
    std::string report = pc.dos().ConsoleOutput();
    while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
    report = report.substr(report.find_last_of('\n') + 1);
    if (code == 100) {
      result.error = name +
                     " is damaged: it ends inside its menu or an article (a closing 7Fh byte "
                     "is missing, or no article follows the menu)";
    } else {
      result.error = name + " cannot be read as a content file";
    }
    if (!report.empty()) result.error += " [" + report + "]";
    result.text = IssueText{};
  }
  return result;
}

}  // namespace krol_app
