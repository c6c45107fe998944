/*
 * Builds the content files, start-up state and page images that tests of single screens share. A
 * test writes a file made by Content, then calls StageScreen inside a program body, which sets the
 * global buffer pointers. The redraw helpers clear and refill BackBuffer, so they need StageScreen
 * first. BackBufferPageArea reads that buffer and ShownPageArea reads plane 0, both over the same
 * byte range, so their results compare byte for byte.
 */
#include "stage.h"

#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/palette.h"
#include "display/rain.h"
#include "display/vga_access.h"
#include "magazine/article_pager.h"
#include "magazine/content.h"
#include "magazine/mouse_input.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "display/program_data.h"
#include "shell/startup.h"

namespace krol_test {

Bytes Content(const std::vector<std::string>& menu_lines, const std::vector<std::string>& articles,
              const std::string& tail) {
  std::string text;
  for (std::size_t i = 0; i < menu_lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += menu_lines[i];
  }
  text += '\x7F';
  // An empty article still takes its two marks: one menu line "x" and one empty article give the
  // four bytes x, 7Fh, ~, 7Fh.
  for (const std::string& a : articles) text += "~" + a + "\x7F";
  text += tail;
  return Bytes(text.begin(), text.end());
}

std::string Rows(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += rows[i];
  }
  return text;
}

void StageScreen(bool open_content) {
  shell::ResetProgramState();
  display::PlaceProgramData();
  magazine::MouseReset();
  magazine::ArticleTable = runtime::GetMem(magazine::kArticleTableBytes);
  display::BackBuffer = runtime::GetMem(display::kBackBufferBytes);
  display::FillBytes(display::BackBuffer, 0, display::kBackBufferBytes);
  if (open_content) magazine::OpenContent();
  display::SetPlanarScreen();
  display::LoadFont();
  display::SetStartupPalette();
  runtime::Randomize();
  magazine::MouseSetRows(95, 315);
  magazine::MouseSetColumns(0, 632);
  display::StartRain();
}

namespace {
Bytes PageArea(const std::uint8_t* plane) {
  return Bytes(plane + display::kPageAreaOffset,
               plane + display::kPageAreaOffset + display::kShownBytes);
}
}  // namespace

Bytes ShownPageArea(ProgramHarness& h) {
  return PageArea(h.pc().vga().Plane(0));
}

Bytes BackBufferPageArea(ProgramHarness& h) {
  return PageArea(h.machine().Ram() + display::BackBuffer.Linear());
}

void RedrawMenuPair(int left) {
  // Zeroing first keeps an earlier pair's text from surviving in the buffer the slides are
  // compared with.
  display::FillBytes(display::BackBuffer, 0, display::kBackBufferBytes);
  // Menu text stands one column further right than article text: position 1 of the left page goes
  // to column 2 here, but to column 1 in RedrawArticlePair.
  for (int k = 1; k <= 40; ++k) display::DrawMenuColumn(k + 1, k, left);
  for (int k = 1; k <= 40; ++k) display::DrawMenuColumn(k + 41, k, left + 1);
}

void RedrawArticlePair(int left) {
  display::FillBytes(display::BackBuffer, 0, display::kBackBufferBytes);
  for (int k = 1; k <= 40; ++k) display::DrawArticleColumn(k, k, left);
  for (int k = 1; k <= 40; ++k) display::DrawArticleColumn(k + 40, k, left + 1);
}

}  // namespace krol_test
