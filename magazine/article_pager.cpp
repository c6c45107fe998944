/*
 * Loads one article into a table of fixed-size text rows and lets the reader page through it two
 * pages at a time. ShowArticle resets the page, loads the slot, draws the first pair and then runs
 * a loop with one pass per frame, in which keys and screen-edge pointer moves both end up as scan
 * codes. ArticleTable must point to its memory block before anything is loaded. ArticlePage and
 * ArticlePageCount are shared state that decides which slides are allowed.
 */
#include "magazine/article_pager.h"

#include "display/beat_icon.h"
#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/slides.h"
#include "display/vga_access.h"
#include "magazine/content.h"
#include "magazine/elite_case.h"
#include "magazine/hot_key_hook.h"
#include "magazine/keyboard_input.h"
#include "magazine/mouse_input.h"

namespace magazine {

pc::FarPtr ArticleTable{};
std::uint16_t ArticlePageCount = 1;
std::uint16_t ArticlePage = 1;

namespace {
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

pc::FarPtr RowAddress(int q, int r) {
  // Page 2, row 3 lies at 451 + 82 = 533. The 88 pages end at 39,688, inside the 40,000-byte
  // block.
  return pc::Offset(ArticleTable, static_cast<std::uint16_t>((q - 1) * kArticlePageBytes +
                                                             (r - 1) * kArticleRowBytes));
}

bool InTable(int q) {
  return q >= 1 && q <= kArticleTablePages;
}

// Appends unless the row already holds 40 bytes or lies beyond the table.
void AppendToRow(int q, int r, std::uint8_t b) {
  if (!InTable(q)) return;
  const pc::FarPtr row = RowAddress(q, r);
  const std::uint8_t length = pc::Peek8(row);
  if (length >= kRowChars) return;
  pc::Poke8(pc::Offset(row, static_cast<std::uint16_t>(1 + length)), b);
  pc::Poke8(row, static_cast<std::uint8_t>(length + 1));
}

void ConvertToEliteCase() {
  // The page count can exceed the table for a long article, so the loop also stops at the table's
  // end.
  for (int q = 1; q <= ArticlePageCount && InTable(q); ++q) {
    for (int r = 1; r <= kPageRows; ++r) {
      const pc::FarPtr row = RowAddress(q, r);
      const std::uint8_t length = pc::Peek8(row);
      for (std::uint16_t i = 1; i <= length; ++i) {
        const pc::FarPtr at = pc::Offset(row, i);
        pc::Poke8(at, EliteCase(pc::Peek8(at)));
      }
    }
  }
}

void DrawPair() {
  for (int k = 1; k <= kRowChars; ++k) display::DrawArticleColumn(k, k, 1);
  for (int k = 1; k <= kRowChars; ++k) display::DrawArticleColumn(k + 40, k, 2);
}
}  // namespace

RowText ArticleRow(int q, int r) {
  RowText t;
  if (!InTable(q) || r < 1 || r > kPageRows) return t;
  const pc::FarPtr row = RowAddress(q, r);
  t.length = pc::Peek8(row);
  if (t.length > kRowChars) t.length = kRowChars;
  for (int i = 0; i < t.length; ++i) {
    t.chars[i] = pc::Peek8(pc::Offset(row, static_cast<std::uint16_t>(1 + i)));
  }
  return t;
}

// "Type" becomes "TyPe". Bytes other than letters pass through unchanged.
std::uint8_t EliteCase(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 0x20);
  switch (c) {
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
    case 'Y':
      return static_cast<std::uint8_t>(c + 0x20);
    default:
      return c;
  }
}

void LoadArticle(std::uint16_t slot) {
  const std::uint32_t start = ArticleStart(slot);
  int q = 1;
  int r = 1;
  // Zeroing sets every row length to 0, which AppendToRow relies on to start at the first
  // character.
  display::FillBytes(ArticleTable, 0, kArticleTableBytes);
  ArticlePageCount = 1;
  display::WaitFrame();
  // A slot the content has no article for shows an empty pair instead of reading from the top
  // of the file.
  if (start == 0) return;
  // Skips the mark that the index points at.
  std::uint32_t pos = start + 1;
  std::uint8_t b;
  do {
    b = ReadContentByte(pos);
    if (b != kCr && b != kLf) AppendToRow(q, r, b);
    ++pos;
    if (b == kCr) ++r;
    // The count goes on rising past the last table page while AppendToRow drops the text. Eleven
    // line ends already begin a second page.
    if (r > kPageRows) {
      ++q;
      r = 1;
      ++ArticlePageCount;
    }
  } while (b != kEndMark);
  // The case is applied at loading, so a changed flag shows up with the next article loaded.
  if (EliteFlag == 1) ConvertToEliteCase();
}

void ShowArticle(std::uint16_t slot) {
  ArticlePage = 1;
  display::ClearPage(display::BackBuffer);
  LoadArticle(slot);
  DrawPair();
  display::ShowPage();
  MouseSave();
  for (;;) {
    MouseHide();
    KeyChar = 0;
    KeyScan = 0;
    if (KeyAvailable()) ReadKeyCode();
    RunHotKeys();
    if (MousePresent && MouseX > 630) {
      KeyScan = kScanRight;
      // Moving the pointer off the edge keeps one push from turning a pair in every frame.
      MouseSetPos(617, MouseY);
    }
    if (MousePresent && MouseX < 2) {
      KeyScan = kScanLeft;
      MouseSetPos(12, MouseY);
    }
    if (KeyScan == kScanLeft && ArticlePage != 1) {
      // The left page is odd and not 1 here, so it is at least 3 and the subtraction cannot wrap.
      ArticlePage = static_cast<std::uint16_t>(ArticlePage - 2);
      display::SlideArticleBack();
      MouseSave();
    }
    // From page 1 a count of 3 allows the slide and a count of 2 does not, as page 2 is already
    // shown.
    if (KeyScan == kScanRight && ArticlePage + 1 < ArticlePageCount) {
      ArticlePage = static_cast<std::uint16_t>(ArticlePage + 2);
      display::SlideArticleForward();
      MouseSave();
    }
    MouseUpdate();
    display::StepBeatIcon();
    display::WaitFrame();
    if (MouseButton == 1 || KeyChar == kCharEsc) break;
  }
  MouseHide();
  KeyChar = 0;
}

void ResetArticlePager() {
  ArticleTable = pc::FarPtr{};
  ArticlePageCount = 1;
  ArticlePage = 1;
}

}  // namespace magazine
