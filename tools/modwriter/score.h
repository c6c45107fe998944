// A small text score that compiles to a Module, so tunes can be written and kept as text.
//
//   # a comment runs to the end of the line
//   title My tune
//   channels 4
//   restart 0
//   orders 0 1 0 2
//   sample 1 name=Lead wave=square length=32 volume=48 finetune=0 loop=yes
//   sample 2 name=Hat wave=noise length=1200 decay=yes amplitude=60
//   pattern 0
//   0: C-4 01 C30 | --- .. ... | E-4 02
//   16: ... .. D00
//
// A sample is one cycle of a waveform (square, sine, saw) or a burst of noise, `length` bytes
// long, looped whole with loop=yes; decay=yes fades it out linearly. A row line gives the row
// number (decimal) and one cell per channel, separated by "|": note (C-4, C#4; "---" or "..."
// for none), instrument (two hex digits or ".."), effect and parameter (three hex digits or
// "..."). Missing trailing cells and fields are empty; rows not given are empty.
#pragma once

#include <string_view>

#include "tools/modwriter/mod_writer.h"

namespace modwriter {

// Throws std::runtime_error naming the line for anything it cannot read.
Module CompileScore(std::string_view text);

}  // namespace modwriter
