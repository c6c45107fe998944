// "3.xm", the magazine's start-up tune, composed in code: ten channels of drums, bass, swelling
// pads, a panning arpeggio on a two-sample keyboard, a lead with its echo; instruments built
// from synthesised 8- and 16-bit samples shaped by volume and panning envelopes, fade-out and
// auto-vibrato. The same module every time.
#pragma once

#include "tools/modwriter/xm_writer.h"

namespace modwriter {

XmModule StartupTune();

}  // namespace modwriter
