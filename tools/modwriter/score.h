// A small text score that compiles to a Module, so tunes can be written and kept as text.
//
//   # a comment runs to the end of the line (a '#' after a letter is a sharp: C#4)
//   title My tune
//   channels 4
//   tag M.K.      (optional: the four characters at byte 1080; by default from the channels)
//   restart 0
//   orders 0 1 0 2
//   sample 1 name=Lead wave=square length=32 volume=48 finetune=0 loop=yes
//   sample 2 name=Hat wave=noise length=1200 decay=yes amplitude=60
//   pattern 0
//   0: C-4 01 C30 | --- .. ... | E-4 02
//   16: ... .. D00
//
// A sample is one cycle of a waveform (square, sine, saw) or a burst of noise, `length` bytes
// long, looped whole with loop=yes; decay=yes fades it out linearly. Synthesised samples
// (sample_synth.h) take more settings; times are in ms at the note at= names (default C-4):
//   sample 2 name=Pad wave=tone shape=saw cycle=32 notes=0,3,7 chorus=8 attack=40 loop=yes
//   sample 3 name=Bass wave=tone shape=square halflife=120 sustain=30 damp=50 length=4000
//   sample 4 name=Kick wave=kick at=C-5 from=180 to=45 sweep=25 halflife=70 length=4000
//   sample 5 name=Snare wave=noise colour=bright tone=190 body=30 halflife=50 length=3000
// wave=tone: shape (sine, triangle, saw, square), cycle (bytes per cycle of the root),
// harmonics (most per note), notes (semitones above the root, a chord), chorus (a slowly
// beating copy), damp (percent: higher harmonics fall faster); loop=yes repeats its last
// whole period. wave=kick: from, to (Hz), sweep (ms). wave=noise: colour (white, bright,
// dark), tone (Hz of a sine under it), body (its level, percent). All three: attack and
// halflife (ms), sustain (percent of the peak the fall tends to). A row line gives the row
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
