/*
 * Keeps the one machine pointer that the program's port, memory and interrupt calls go through,
 * plus the segment where new handlers get their addresses. Bind sets both, so it must run before a
 * handler is registered.
 */
#include "platform/pc.h"

namespace pc {

namespace detail {

platform::Machine* bound_machine = nullptr;

void NoMachineBound() {
  throw platform::MachineFault("program code ran with no machine bound");
}

}  // namespace detail

namespace {
std::uint16_t g_code_segment = 0x1000;
}  // namespace

void Bind(platform::Machine* machine, std::uint16_t code_segment) {
  detail::bound_machine = machine;
  g_code_segment = code_segment;
}

bool IsRegisteredHandler(FarPtr entry, std::string_view name) {
  platform::Machine& m = Current();
  // HandlerName is asked only after a nonzero segment and HasHandlerAt have confirmed the entry.
  return entry.segment != 0 && m.HasHandlerAt(entry) && m.HandlerName(entry) == name;
}

FarPtr RegisterHandler(std::string name, platform::InterruptHandler handler) {
  return Current().RegisterHandler(g_code_segment, std::move(name), std::move(handler));
}

}  // namespace pc
