/*
 * Writes the embedded magazine text to a file, indexes it and serves it byte by byte.
 * WriteContentFile has to run before OpenContent, which clears the menu table, takes the file size
 * and builds both indexes in a single pass from position 0. The menu section fills rows of text,
 * and the article scan continues where that section ended. Menu and article lookups then answer
 * from the tables, and out-of-range requests get an empty row or 0.
 */
#include "magazine/content.h"

#include <array>

#include "display/program_data.h"
#include "platform/runtime.h"

namespace magazine {

std::uint16_t MenuLineCount = 0;

namespace {
constexpr std::uint8_t kLf = 0x0A;

std::array<std::array<RowText, kPageRows>, kMenuPages> g_menu_table;
std::array<std::uint32_t, kMaxArticles> g_article_starts{};
std::uint32_t g_content_size = 0;
runtime::File g_content_file;  // "Shit.Stf", opened for the whole run
runtime::File g_temp_file;     // "shit.stf", written at start-up and erased at exit
const RowText kEmptyRow{};

// Rows of pages beyond 20 have no room; what would go there is dropped.
RowText* WritableRow(int page, int row) {
  if (page < 1 || page > kMenuPages || row < 1 || row > kPageRows) return nullptr;
  return &g_menu_table[page - 1][row - 1];
}

void BuildMenuSection(std::uint32_t& pos) {
  int page = 1;
  int row = 1;
  MenuLineCount = 0;
  std::uint8_t b;
  do {
    b = ReadContentByte(pos);
    ++pos;
    // Control bytes, line ends among them, and bytes above CAh are left out of the row text.
    if (b >= 0x20 && b <= 0xCA) {
      if (RowText* t = WritableRow(page, row)) t->Append(b);
    }
    if (b == kLf) {
      // A heading takes two rows: one in row 3 marks row 4 as empty, and text goes on in row 5. In
      // row 11 there is no room below, so the next page starts at once.
      if (MenuRow(page, row).BeginsWith(kHeadingMark)) {
        // The blank row under a heading keeps the space its tall glyphs reach into.
        ++row;
        if (row <= kPageRows) {
          if (RowText* t = WritableRow(page, row)) {
            *t = RowText{};
            t->Append(kEmptySlotMark);
          }
          ++row;
        }
      } else {
        ++row;
      }
      // Counts line ends and not rows, so a heading adds one although it fills two rows.
      ++MenuLineCount;
      if (row > kPageRows) {
        row = 1;
        ++page;
      }
    }
  } while (b != kEndMark);
}

void BuildArticleIndex(std::uint32_t pos) {
  int k = 1;
  do {
    if (ReadContentByte(pos) == kArticleMark) {
      // Marks beyond the table's 500 entries are passed over.
      if (k <= kMaxArticles) g_article_starts[k - 1] = pos;
      ++k;
    }
    ++pos;
  } while (pos < g_content_size - 1);
}
}  // namespace

const RowText& MenuRow(int page, int row) {
  if (page < 1 || page > kMenuPages || row < 1 || row > kPageRows) return kEmptyRow;
  return g_menu_table[page - 1][row - 1];
}

const RowText& MenuSlotRow(int slot) {
  if (slot < 1) return kEmptyRow;
  // Slot 11 is page 1, row 11; slot 12 is page 2, row 1.
  return MenuRow((slot - 1) / kPageRows + 1, (slot - 1) % kPageRows + 1);
}

std::uint32_t ArticleStart(int k) {
  // 0 can stand for "no article" because the menu section occupies the start of the file.
  if (k < 1 || k > kMaxArticles) return 0;
  return g_article_starts[k - 1];
}

void WriteContentFile() {
  runtime::Assign(g_temp_file, "shit.stf");
  runtime::Rewrite(g_temp_file);
  runtime::BlockWrite(g_temp_file, display::EmbeddedContent(), display::kContentBytes);
  runtime::Close(g_temp_file);
}

void OpenContent() {
  for (auto& page : g_menu_table) page.fill(RowText{});
  runtime::Assign(g_content_file, "Shit.Stf");
  runtime::FileMode = 2;
  runtime::Reset(g_content_file);
  g_content_size = runtime::FileSize(g_content_file);
  BuildMenuIndex();
}

// Rows are appended to, so the menu table must be empty when this runs.
void BuildMenuIndex() {
  std::uint32_t pos = 0;
  BuildMenuSection(pos);
  BuildArticleIndex(pos);
}

// Each call overwrites the shared byte buffer and moves the file position.
std::uint8_t ReadContentByte(std::uint32_t pos) {
  runtime::Seek(g_content_file, pos);
  runtime::BlockRead(g_content_file, display::ByteBuffer(), 1);
  return pc::Peek8(display::ByteBuffer());
}

void CloseContent() {
  runtime::Close(g_content_file);
  // The file is closed first, so that it is not erased while open.
  runtime::Erase(g_temp_file);
}

void ResetContent() {
  MenuLineCount = 0;
  for (auto& page : g_menu_table) page.fill(RowText{});
  g_article_starts.fill(0);
  g_content_size = 0;
  g_content_file = runtime::File{};
  g_temp_file = runtime::File{};
}

}  // namespace magazine
