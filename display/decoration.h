// The fixed decoration of the screen: the two groups of colour bands around the page area and
// the embedded two-plane picture behind it.
#pragma once

namespace display {

// Lines 85..94: bands of colours 2, 4, 6, 8, 10 (two lines each), drawn before the logo.
void DrawUpperBands();
// Lines 319..328: the mirror, colours 10 down to 2.
void DrawLowerBands();
// The picture into planes 1 and 2 of lines 95..318.
void DrawPicture();

}  // namespace display
