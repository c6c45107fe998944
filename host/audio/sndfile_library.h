// The sound file library, loaded the first time a file needs it. A plain WAV file of known
// length, what a render writes, is written without it: loading the library and the codec
// libraries it brings costs a process about 2 ms, a tenth of a short render.
#pragma once

#include <sndfile.h>

namespace host {

struct SndfileLibrary {
  decltype(&sf_format_check) format_check;
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_command) command;
  decltype(&sf_writef_short) writef_short;
  decltype(&sf_close) close;
  decltype(&sf_strerror) strerror;
};

// Loads the library once and keeps it. Throws std::runtime_error saying why when it cannot.
const SndfileLibrary& LoadSndfile();

}  // namespace host
