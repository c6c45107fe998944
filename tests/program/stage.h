// Pieces of the program's start-up for tests of single screens: the planar screen, font,
// buffers, content and falling dots, without the console phase and the music.
#pragma once

#include <string>
#include <vector>

#include "program_harness.h"

namespace krol_test {

// A content file: menu lines joined by CR LF and ended by 7Fh, then each article as "~",
// its text and 7Fh, then `tail`.
Bytes Content(const std::vector<std::string>& menu_lines, const std::vector<std::string>& articles,
              const std::string& tail = "");
// Rows joined by CR LF.
std::string Rows(const std::vector<std::string>& rows);

// Inside a program body: program data placed, every subsystem reset, ArticleTable and a
// zeroed BackBuffer allocated, the planar screen on with font and start-up palette, the
// content file "Shit.Stf" (written by the test beforehand, unless `open_content` is false)
// opened and indexed, the dots hooked, MenuSel 3 and MenuPage 1, the mouse reset (and used
// if a driver answers).
void StageScreen(bool open_content = true);

// Plane 0 of lines 95..309 as the screen shows it and as the back buffer holds it.
Bytes ShownPageArea(ProgramHarness& h);
Bytes BackBufferPageArea(ProgramHarness& h);
// The back buffer after a full redraw of a menu or article pair with left page `left`.
void RedrawMenuPair(int left);
void RedrawArticlePair(int left);

}  // namespace krol_test
