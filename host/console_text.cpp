#include "host/console_text.h"

#include <cerrno>
#include <stdexcept>

namespace host {

ConsoleText::ConsoleText() : converter_(iconv_open("UTF-8", "CP865")) {
  if (converter_ == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("the C library cannot convert code page 865");
  }
}

ConsoleText::~ConsoleText() {
  iconv_close(converter_);
}

std::string ConsoleText::Convert(std::string_view cp865) {
  std::string bytes;
  bytes.reserve(cp865.size() + 1);
  if (pending_cr_ && (cp865.empty() || cp865.front() != '\n')) bytes.push_back('\r');
  pending_cr_ = false;
  for (std::size_t i = 0; i < cp865.size(); ++i) {
    if (cp865[i] == '\r') {
      if (i + 1 == cp865.size()) {
        pending_cr_ = true;
        continue;
      }
      if (cp865[i + 1] == '\n') continue;
    }
    bytes.push_back(cp865[i]);
  }
  return Transcode(bytes);
}

std::string ConsoleText::Finish() {
  if (!pending_cr_) return "";
  pending_cr_ = false;
  return "\r";
}

std::string ConsoleText::Transcode(std::string_view cp865) {
  std::string out;
  // Every code page 865 byte is one character of at most three UTF-8 bytes.
  out.resize(cp865.size() * 3);
  char* in = const_cast<char*>(cp865.data());
  std::size_t in_left = cp865.size();
  char* dest = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(converter_, &in, &in_left, &dest, &out_left) == static_cast<std::size_t>(-1)) {
      if (errno != EILSEQ) break;
      // A byte without a character (none in this code page, but never loop on it).
      *dest++ = '?';
      --out_left;
      ++in;
      --in_left;
    }
  }
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace host
