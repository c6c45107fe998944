// Display and magazine meet here by design: a slide draws the next page pair column by column
// with the menu's or the pager's column routine, which the magazine owns (its rows and the
// page's place in them).
#include "display/slides.h"

#include "display/glyphs.h"
#include "display/page_buffer.h"
#include "display/vga_access.h"
#include "magazine/article_pager.h"
#include "magazine/menu.h"

namespace display {

namespace {
using ColumnRoutine = void (*)(int X, int k, int page);

// Step j brings in positions 2j - 1 and 2j of the left page (j < 20) or of the right page
// (j >= 21) at columns X and X + 1; step 20 draws nothing.
void DrawSlideStep(ColumnRoutine draw, int X, int j, int P) {
  if (j < 20) {
    draw(X, 2 * j - 1, P);
    draw(X + 1, 2 * j, P);
  } else if (j >= 21) {
    draw(X, 2 * j - 41, P + 1);
    draw(X + 1, 2 * j - 40, P + 1);
  }
}
}  // namespace

void SlideMenuForward() {
  const int P = magazine::MenuPage;
  SetMapMask(1);
  for (int j = 1; j <= 37; ++j) {
    DrawSlideStep(DrawMenuColumn, 76, j, P);
    WaitFrame();
    ScrollPageLeft();
    ShowPage();
  }
}

void SlideMenuBack() {
  const int P = magazine::MenuPage;
  for (int j = 38; j >= 1; --j) {
    DrawSlideStep(DrawMenuColumn, 0, j, P);
    WaitFrame();
    ScrollPageRight();
    ShowPage();
  }
}

void SlideArticleForward() {
  const int Q = magazine::ArticlePage;
  for (int j = 1; j <= 39; ++j) {
    ScrollPageLeft();
    DrawSlideStep(DrawArticleColumn, 77, j, Q);
    WaitFrame();
    ShowPage();
  }
}

void SlideArticleBack() {
  const int Q = magazine::ArticlePage;
  for (int j = 39; j >= 1; --j) {
    ScrollPageRight();
    DrawSlideStep(DrawArticleColumn, 1, j, Q);
    WaitFrame();
    ShowPage();
  }
}

}  // namespace display
