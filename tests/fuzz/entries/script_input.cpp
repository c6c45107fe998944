// An input script, whatever its text, through the parser; what it accepts must survive being
// written out as script lines and read back.
#include <string>
#include <string_view>

#include "host/script.h"
#include "tests/fuzz/entries/fuzz_entries.h"

namespace krol_fuzz {

int RunScriptInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const host::ScriptResult parsed = host::ParseScript(text);
  if (!parsed.ok()) {
    Require(parsed.error.rfind("line ", 0) == 0, "an error that names no line: " + parsed.error);
    return 0;
  }
  std::string written;
  for (const host::ScriptEvent& e : parsed.script.events) {
    written += host::FormatScriptEvent(e) + "\n";
  }
  const host::ScriptResult again = host::ParseScript(written);
  Require(again.ok(), "a written script does not parse: " + again.error);
  Require(again.script.events.size() == parsed.script.events.size(),
          "a written script has another number of events");
  std::string rewritten;
  for (const host::ScriptEvent& e : again.script.events) {
    rewritten += host::FormatScriptEvent(e) + "\n";
  }
  Require(rewritten == written, "a written script reads back differently");
  return 0;
}

}  // namespace krol_fuzz
