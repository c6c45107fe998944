#include "platform/pc.h"

namespace pc {

namespace {
platform::Machine* g_machine = nullptr;
std::uint16_t g_code_segment = 0x1000;
}  // namespace

void Bind(platform::Machine* machine, std::uint16_t code_segment) {
  g_machine = machine;
  g_code_segment = code_segment;
}

platform::Machine& Current() {
  if (g_machine == nullptr) throw platform::MachineFault("program code ran with no machine bound");
  return *g_machine;
}

bool IsBound() {
  return g_machine != nullptr;
}

bool IsRegisteredHandler(FarPtr entry, std::string_view name) {
  platform::Machine& m = Current();
  return entry.segment != 0 && m.HasHandlerAt(entry) && m.HandlerName(entry) == name;
}

FarPtr RegisterHandler(std::string name, platform::InterruptHandler handler) {
  return Current().RegisterHandler(g_code_segment, std::move(name), std::move(handler));
}

}  // namespace pc
