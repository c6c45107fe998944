// Page turns: the back buffer moves two byte columns per frame while the incoming page pair is
// drawn two character positions at a time at the edge it enters from.
#pragma once

namespace display {

// The new left page is the caller's: MenuPage for the menu slides, ArticlePage for the pager's.
void SlideMenuForward();     // 37 frames, enters from the right
void SlideMenuBack();        // 38 frames, enters from the left
void SlideArticleForward();  // 39 frames
void SlideArticleBack();     // 39 frames

}  // namespace display
