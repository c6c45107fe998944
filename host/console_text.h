// The program's console bytes (code page 865) as UTF-8 text for the host terminal. DOS lines
// end in CR LF; a CR directly before an LF is dropped so that the terminal and files get plain
// LF lines. A lone CR is kept.
#pragma once

#include <string>
#include <string_view>

namespace host {

class ConsoleText {
 public:
  // Converts the next piece of console output. A CR at the end of a piece is held back until
  // the next piece (or Finish) shows whether an LF follows.
  std::string Convert(std::string_view cp865);
  // Whatever is still held back.
  std::string Finish();

 private:
  std::string Transcode(std::string_view cp865);

  bool pending_cr_ = false;
};

}  // namespace host
