#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string FarText(FarPtr p) {
  return Hex(p.segment, 4) + ":" + Hex(p.offset, 4);
}

}  // namespace

Machine::Machine() : ports_(0x10000), ram_(0x100000) {}

// ---- Clock and scheduler ----

void Machine::RunEventsUntil(VirtualTime target) {
  // Events run at their own time, in time order. An event callback (or an interrupt handler it
  // leads to) may access ports and so advance the clock itself; the loop then simply continues
  // from wherever the clock has got to.
  while (next_event_ <= target && !in_events_) {
    in_events_ = true;
    // Reset also when a callback unwinds (a host stopping the run from its retrace hook).
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{in_events_};
    now_ = std::max(now_, next_event_);
    // Run the earliest due event (ties: the one registered first).
    Event& due = events_[next_event_id_];
    due.scheduled = false;
    next_event_id_ = due.next;
    if (due.next >= 0) {
      Event& after = events_[due.next];
      after.prev = -1;
      next_event_ = after.at;
    } else {
      next_event_ = UINT64_MAX;
    }
    (*due.callback)();
    in_events_ = false;
    DeliverInterrupts();
  }
  if (now_ < target) now_ = target;
}

Machine::EventId Machine::AddEvent(std::string name, std::function<void()> callback) {
  event_names_.push_back(std::move(name));
  event_callbacks_.push_back(std::move(callback));
  events_.push_back(Event{&event_callbacks_.back()});
  return static_cast<EventId>(events_.size() - 1);
}

void Machine::NoSuchEvent(EventId id) {
  throw std::out_of_range("no event slot " + std::to_string(id));
}

void Machine::Cancel(EventId id) {
  if (events_.at(static_cast<std::size_t>(id)).scheduled) Dequeue(id);
}

bool Machine::IsScheduled(EventId id) const {
  return events_.at(static_cast<std::size_t>(id)).scheduled;
}

void Machine::EnqueueBehind(EventId before, EventId id) {
  EventId after = events_[before].next;
  while (after >= 0 && DueBefore(after, id)) {
    before = after;
    after = events_[after].next;
  }
  Event& e = events_[id];
  e.prev = before;
  e.next = after;
  events_[before].next = id;
  if (after >= 0) events_[after].prev = id;
}

void Machine::Dequeue(EventId id) {
  Event& e = events_[id];
  e.scheduled = false;
  if (e.next >= 0) events_[e.next].prev = e.prev;
  if (e.prev >= 0) {
    events_[e.prev].next = e.next;
  } else {
    next_event_id_ = e.next;
    next_event_ = e.next >= 0 ? events_[e.next].at : UINT64_MAX;
  }
}

// ---- Memory ----

std::uint8_t Machine::Read8(std::uint32_t linear) {
  linear &= 0xFFFFF;
  if (MemoryDevice* d = memory_devices_[linear >> 16]) return d->MemRead8(linear);
  return ram_[linear];
}

void Machine::Write8(std::uint32_t linear, std::uint8_t value) {
  linear &= 0xFFFFF;
  if (MemoryDevice* d = memory_devices_[linear >> 16]) {
    d->MemWrite8(linear, value);
    return;
  }
  ram_[linear] = value;
}

std::uint16_t Machine::Read16(std::uint32_t linear) {
  return static_cast<std::uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
}

void Machine::Write16(std::uint32_t linear, std::uint16_t value) {
  Write8(linear, value & 0xFF);
  Write8(linear + 1, value >> 8);
}

void Machine::ReadBlock(std::uint32_t linear, void* out, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = Read8(linear + static_cast<std::uint32_t>(i));
}

void Machine::WriteBlock(std::uint32_t linear, const void* in, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  for (std::size_t i = 0; i < count; ++i) Write8(linear + static_cast<std::uint32_t>(i), bytes[i]);
}

void Machine::FillBlock(std::uint32_t linear, std::uint8_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Write8(linear + static_cast<std::uint32_t>(i), value);
}

void Machine::MapMemory(std::uint32_t linear, MemoryDevice* device) {
  memory_devices_.at((linear & 0xFFFFF) >> 16) = device;
}

// ---- Ports ----

void Machine::MapPorts(std::uint16_t first, std::uint16_t last, PortDevice* device) {
  for (std::uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
  Advance(kPortAccessCost);
  if (PortDevice* d = ports_[port]) d->Out8(port, value & 0xFF);
  const std::uint16_t next = static_cast<std::uint16_t>(port + 1);
  if (PortDevice* d = ports_[next]) d->Out8(next, value >> 8);
}

Machine::PollResult Machine::PollIn8(std::uint16_t port, std::uint8_t mask, int max_polls) {
  PollResult result;
  while (result.polls < max_polls) {
    const PortDevice* d = ports_[port];
    if (result.polls > 0 && d != nullptr && d->RereadIsSame(port)) {
      // Each poll first lets one bus cycle pass; those that end before the next event read the
      // same value again. The last of them is left to be read for real.
      const VirtualTime room = next_event_ > now_ ? (next_event_ - now_ - 1) / kPortAccessCost : 0;
      const auto skip =
          static_cast<int>(std::min<VirtualTime>(room, VirtualTime(max_polls - result.polls - 1)));
      now_ += VirtualTime(skip) * kPortAccessCost;
      result.polls += skip;
    }
    result.value = In8(port);
    ++result.polls;
    if (result.value & mask) break;
  }
  return result;
}

// ---- Interrupts ----

void Machine::Sti() {
  interrupt_flag_ = true;
  DeliverInterrupts();
}

void Machine::DeliverPendingInterrupts() {
  // A handler runs with IF clear, so this only nests when a handler enables interrupts itself,
  // as it could on the real CPU.
  while (interrupt_flag_ && interrupt_pending_ && controller_ != nullptr) {
    std::uint8_t vector = 0;
    // Either way nothing more is deliverable until the controller's registers change again:
    // the request taken was the highest-priority one.
    interrupt_pending_ = false;
    if (!controller_->Acknowledge(vector)) return;
    Regs regs;
    // The loop runs with IF set, so the IRET sets it again.
    RunInterruptHandler(HandlerAt(GetVector(vector), "hardware interrupt", vector), regs, true);
  }
}

FarPtr Machine::RegisterHandler(std::uint16_t segment, std::string name, InterruptHandler handler) {
  auto [it, fresh] = next_handler_offset_.try_emplace(segment, 0x0100);
  FarPtr where{it->second, segment};
  while (HasHandlerAt(where)) where.offset = static_cast<std::uint16_t>(where.offset + 16);
  it->second = static_cast<std::uint16_t>(where.offset + 16);
  RegisterHandlerAt(where, std::move(name), std::move(handler));
  return where;
}

void Machine::RegisterHandlerAt(FarPtr where, std::string name, InterruptHandler handler) {
  Handler& slot = handlers_[where.Linear()];
  if (running_handlers_ > 0 && slot.fn) replaced_handlers_.push_back(std::move(slot.fn));
  auto* const* plain = handler.target<void (*)(Regs&)>();
  slot = Handler{std::move(name), std::make_unique<InterruptHandler>(std::move(handler)),
                 plain != nullptr ? *plain : nullptr};
}

const Machine::Handler* Machine::LookUpHandler(std::uint32_t at) const {
  auto it = handlers_.find(at);
  if (it == handlers_.end()) return nullptr;
  last_handler_at_ = at;
  last_handler_ = &it->second;
  return last_handler_;
}

bool Machine::HasHandlerAt(FarPtr where) const {
  return FindHandler(where) != nullptr;
}

std::string Machine::HandlerName(FarPtr where) const {
  const Handler* h = FindHandler(where);
  return h == nullptr ? std::string() : h->name;
}

void Machine::SetVector(std::uint8_t vector, FarPtr target) {
  const std::uint32_t at = 4u * vector;
  ram_[at] = target.offset & 0xFF;
  ram_[at + 1] = target.offset >> 8;
  ram_[at + 2] = target.segment & 0xFF;
  ram_[at + 3] = target.segment >> 8;
}

void Machine::Int(std::uint8_t vector, Regs& regs) {
  RunInterruptHandler(HandlerAt(GetVector(vector), "INT", vector), regs, interrupt_flag_);
  // Requests that came in while the handler ran are taken right after its IRET.
  DeliverInterrupts();
}

void Machine::RunHandler(const Handler& handler, Regs& regs) {
  // The handler may replace itself (or another running one): RegisterHandlerAt keeps what it
  // replaces until the last running handler has returned.
  ++running_handlers_;
  struct Done {
    Machine& m;
    ~Done() {
      if (--m.running_handlers_ == 0 && !m.replaced_handlers_.empty()) m.DropReplacedHandlers();
    }
  } done{*this};
  if (auto* plain = handler.plain) {
    plain(regs);
  } else {
    InterruptHandler* fn = handler.fn.get();
    (*fn)(regs);
  }
}

void Machine::DropReplacedHandlers() {
  replaced_handlers_.clear();
}

void Machine::JumpFar(FarPtr target, Regs& regs) {
  const Handler* handler = FindHandler(target);
  if (handler == nullptr) {
    throw MachineFault("far jump to " + FarText(target) + ", where no code is");
  }
  // The target ends with its own IRET, which is the IRET of the interrupt that led here.
  RunHandler(*handler, regs);
}

void Machine::NoHandlerFault(FarPtr target, const char* why, int vector) {
  throw MachineFault(std::string(why) + " " + Hex(static_cast<std::uint32_t>(vector), 2) +
                     "h through a vector that points at " + FarText(target) +
                     ", where no handler is");
}

void Machine::RunInterruptHandler(const Handler& handler, Regs& regs, bool flag_after) {
  interrupt_flag_ = false;
  struct Iret {
    Machine& m;
    bool flag;
    ~Iret() { m.interrupt_flag_ = flag; }
  } iret{*this, flag_after};
  RunHandler(handler, regs);
}

}  // namespace platform
