// The core of one emulated PC: the virtual clock and its event scheduler, 1 MiB of physical
// memory, the I/O port bus, the CPU interrupt flag and interrupt dispatch through the vector
// table at 0000:0000. Chips and services attach to it (see emulated_pc.h for the whole PC).
//
// Everything runs on one thread. Time advances only through port accesses, service calls and
// explicit Advance() calls; when the clock passes a scheduled event the device's callback runs
// at exactly that virtual time, and a hardware interrupt it raises is dispatched before the
// access that crossed the event returns (or at the next Sti() when interrupts are off).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/zeroed_array.h"

namespace platform {

// Nanoseconds since power-on.
using VirtualTime = std::uint64_t;

constexpr VirtualTime kNanosPerSecond = 1'000'000'000;
// One ISA bus I/O cycle. Port polling loops (retrace waits, card delays) advance time by this.
constexpr VirtualTime kPortAccessCost = 1'000;

// A real-mode far address.
struct FarPtr {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;

  constexpr std::uint32_t Linear() const {
    return ((std::uint32_t{segment} << 4) + offset) & 0xFFFFF;
  }
  constexpr bool operator==(const FarPtr&) const = default;
};

// Flag bits of Regs::flags.
constexpr std::uint16_t kCarryFlag = 0x0001;
constexpr std::uint16_t kZeroFlag = 0x0040;
constexpr std::uint16_t kInterruptFlag = 0x0200;

// The register file as software interrupts see it. Services read their arguments here and leave
// their results here, carry flag included.
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  std::uint16_t flags = 0;

  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t bl() const { return bx & 0xFF; }
  std::uint8_t bh() const { return bx >> 8; }
  std::uint8_t cl() const { return cx & 0xFF; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t dl() const { return dx & 0xFF; }
  std::uint8_t dh() const { return dx >> 8; }
  void set_al(std::uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(std::uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void set_bl(std::uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(std::uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void set_cl(std::uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_ch(std::uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void set_dl(std::uint8_t v) { dx = (dx & 0xFF00) | v; }
  void set_dh(std::uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
  bool carry() const { return flags & kCarryFlag; }
  bool zero() const { return flags & kZeroFlag; }
  void set_carry(bool on) { flags = on ? (flags | kCarryFlag) : (flags & ~kCarryFlag); }
  void set_zero(bool on) { flags = on ? (flags | kZeroFlag) : (flags & ~kZeroFlag); }
};

// A chip that owns some I/O ports. Unowned ports read FFh and ignore writes (open bus).
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t In8(std::uint16_t port) = 0;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  // True when reading `port` now would return what its last read returned and change nothing,
  // and would go on doing so until an event runs or another port is accessed. Lets a polling
  // loop skip the reads that could not see a change.
  virtual bool RereadIsSame(std::uint16_t /*port*/) const { return false; }
};

// A device that answers a 64 KiB window of the physical address space (the VGA at A0000h).
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual std::uint8_t MemRead8(std::uint32_t linear) = 0;
  virtual void MemWrite8(std::uint32_t linear, std::uint8_t value) = 0;
};

// What the machine asks of the interrupt controller when it may deliver a hardware interrupt.
// The controller tells the machine (Machine::InterruptRequested) whenever a change of its
// registers may have made a request deliverable, and the machine asks only then, and only with
// the interrupt flag set: the check after every event and every Sti() is one test. After an
// acknowledge nothing more is deliverable until the controller says so again, as the request
// acknowledged is the one of highest priority.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  // The CPU's interrupt acknowledge: when an unmasked request can be delivered now (ignoring the
  // CPU flag), marks it in service, stores its vector and returns true; otherwise false.
  virtual bool Acknowledge(std::uint8_t& vector) = 0;
};

// A vector that leads nowhere, a bad handler address and similar states that would crash a real
// PC. Never caught by the platform; the launcher reports it and stops.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by DOS function 4Ch (and by the runtime's fatal I/O errors, which end in 4Ch) to unwind
// the program's C++ stack back to whoever started it. Deliberately not a std::exception, so that
// nothing catches it by accident on the way.
struct ProgramExit {
  int code;
};

using InterruptHandler = std::function<void(Regs&)>;

class Machine {
 public:
  using EventId = int;

  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Clock and scheduler ----
  VirtualTime Now() const { return now_; }
  // Lets `duration` of virtual time pass, running every event that falls due on the way.
  void Advance(VirtualTime duration) { AdvanceTo(now_ + duration); }
  void AdvanceTo(VirtualTime target) {
    if (next_event_ > target) {  // the common case: nothing falls due
      if (now_ < target) now_ = target;
      return;
    }
    RunEventsUntil(target);
  }
  // Registers an event slot; a slot is either idle or scheduled at one time.
  EventId AddEvent(std::string name, std::function<void()> callback);
  void Schedule(EventId id, VirtualTime at) {
    Event& e = Slot(id);
    if (e.scheduled) Dequeue(id);
    e.at = at;
    e.scheduled = true;
    const EventId front = next_event_id_;
    if (front >= 0 && DueBefore(front, id)) {
      EnqueueBehind(front, id);
      return;
    }
    // The new front: periodic devices put their slot back here nearly every time.
    e.prev = -1;
    e.next = front;
    if (front >= 0) events_[front].prev = id;
    next_event_id_ = id;
    next_event_ = at;
  }
  void Cancel(EventId id);
  bool IsScheduled(EventId id) const;

  // ---- Physical memory (1 MiB, addresses wrap like a PC with A20 off) ----
  std::uint8_t Read8(std::uint32_t linear);
  void Write8(std::uint32_t linear, std::uint8_t value);
  std::uint16_t Read16(std::uint32_t linear);
  void Write16(std::uint32_t linear, std::uint16_t value);
  std::uint8_t Read8(FarPtr p) { return Read8(p.Linear()); }
  void Write8(FarPtr p, std::uint8_t v) { Write8(p.Linear(), v); }
  std::uint16_t Read16(FarPtr p) { return Read16(p.Linear()); }
  void Write16(FarPtr p, std::uint16_t v) { Write16(p.Linear(), v); }
  void ReadBlock(std::uint32_t linear, void* out, std::size_t count);
  void WriteBlock(std::uint32_t linear, const void* in, std::size_t count);
  void FillBlock(std::uint32_t linear, std::uint8_t value, std::size_t count);
  // Plain RAM behind everything, for devices and tests that need it raw (no device mapping).
  std::uint8_t* Ram() { return ram_.data(); }
  // True when `count` bytes from `linear` are plain RAM: inside 1 MiB, no device window.
  bool IsPlainRam(std::uint32_t linear, std::size_t count) const {
    if (count == 0 || linear >= ram_.size() || count > ram_.size() - linear) return false;
    for (std::uint32_t w = linear >> 16; w <= (linear + count - 1) >> 16; ++w) {
      if (memory_devices_[w] != nullptr) return false;
    }
    return true;
  }
  // Routes the 64 KiB window that starts at `linear` (a multiple of 10000h) to a device.
  void MapMemory(std::uint32_t linear, MemoryDevice* device);

  // ---- Port bus: each access costs kPortAccessCost ----
  void MapPorts(std::uint16_t first, std::uint16_t last, PortDevice* device);
  std::uint8_t In8(std::uint16_t port) {
    Advance(kPortAccessCost);
    PortDevice* d = ports_[port];
    return d != nullptr ? d->In8(port) : 0xFF;
  }
  void Out8(std::uint16_t port, std::uint8_t value) {
    Advance(kPortAccessCost);
    if (PortDevice* d = ports_[port]) d->Out8(port, value);
  }
  // Low byte to `port`, high byte to `port + 1`, as one bus access.
  void Out16(std::uint16_t port, std::uint16_t value);
  // Reads `port` until a bit of `mask` shows, at most `max_polls` times: exactly what a loop of
  // In8 would do (same reads, same time, same events), but the reads that the device says could
  // not see a change, up to the next event, only let their time pass.
  struct PollResult {
    std::uint8_t value = 0xFF;  // the last read's
    int polls = 0;
  };
  PollResult PollIn8(std::uint16_t port, std::uint8_t mask, int max_polls);

  // ---- CPU interrupt flag ----
  void Cli() { interrupt_flag_ = false; }
  void Sti();
  bool InterruptsEnabled() const { return interrupt_flag_; }

  // ---- Interrupts ----
  void SetInterruptController(InterruptController* controller) { controller_ = controller; }
  // The controller calls this when a request may have become deliverable.
  void InterruptRequested() {
    interrupt_pending_ = true;
    // Raised from inside an event callback: delivery waits until the callback has finished, so
    // that the device is in a consistent state when its handler runs.
    if (!in_events_) DeliverInterrupts();
  }
  // Hands out a fresh far address in `segment` for a C++ handler (16 bytes apart, from
  // offset 0100h up) and returns it; the handler runs when a vector or a far jump reaches it.
  FarPtr RegisterHandler(std::uint16_t segment, std::string name, InterruptHandler handler);
  void RegisterHandlerAt(FarPtr where, std::string name, InterruptHandler handler);
  bool HasHandlerAt(FarPtr where) const;
  std::string HandlerName(FarPtr where) const;
  // Raw interrupt-table entries at 0000:(4 * vector): offset word, then segment word.
  FarPtr GetVector(std::uint8_t vector) {
    const std::uint8_t* entry = ram_.data() + 4u * vector;
    return FarPtr{static_cast<std::uint16_t>(entry[0] | (entry[1] << 8)),
                  static_cast<std::uint16_t>(entry[2] | (entry[3] << 8))};
  }
  void SetVector(std::uint8_t vector, FarPtr target);
  // A software INT: the handler the table names runs with the interrupt flag clear; the flag
  // comes back as it was when the handler returns (IRET).
  void Int(std::uint8_t vector, Regs& regs);
  // A far jump into a handler, as an interrupt handler chaining to the one it replaced does:
  // the flag is left as it is and restored on the target's IRET to what it was at the jump.
  void JumpFar(FarPtr target, Regs& regs);

 private:
  struct Event {
    // Kept apart from the slots so that it stays in place while it runs, even when the
    // callback adds events.
    std::function<void()>* callback = nullptr;
    VirtualTime at = 0;
    bool scheduled = false;
    // Neighbours in the queue of scheduled slots, or -1.
    EventId prev = -1;
    EventId next = -1;
  };
  struct Handler {
    std::string name;
    // On the heap, so that a handler replaced while it runs stays where it is.
    std::unique_ptr<InterruptHandler> fn;
    // The plain function `fn` holds, if it holds one: called without the wrapper's indirection.
    void (*plain)(Regs&) = nullptr;
  };

  void RunEventsUntil(VirtualTime target);
  // The queue of scheduled slots, in the order they fall due: by time, ties by the slot
  // registered first. A periodic device puts its slot back near the front, so keeping the
  // queue sorted costs a step or two where finding the earliest would scan every slot.
  bool DueBefore(EventId a, EventId b) const {
    return events_[a].at < events_[b].at || (events_[a].at == events_[b].at && a < b);
  }
  Event& Slot(EventId id) {
    if (static_cast<std::size_t>(id) >= events_.size()) [[unlikely]]
      NoSuchEvent(id);
    return events_[static_cast<std::size_t>(id)];
  }
  [[noreturn, gnu::cold]] static void NoSuchEvent(EventId id);
  // Puts scheduled slot `id` in its place after slot `before`, which falls due before it.
  void EnqueueBehind(EventId before, EventId id);
  void Dequeue(EventId id);
  void DeliverInterrupts() {
    if (interrupt_flag_ && interrupt_pending_) DeliverPendingInterrupts();
  }
  void DeliverPendingInterrupts();
  const Handler* FindHandler(FarPtr where) const {
    const std::uint32_t at = where.Linear();
    return at == last_handler_at_ ? last_handler_ : LookUpHandler(at);
  }
  const Handler* LookUpHandler(std::uint32_t at) const;
  // The handler `target` leads to, or the machine fault of an `why` through `vector`.
  const Handler& HandlerAt(FarPtr target, const char* why, int vector) const {
    const Handler* handler = FindHandler(target);
    if (handler == nullptr) [[unlikely]]
      NoHandlerFault(target, why, vector);
    return *handler;
  }
  [[noreturn, gnu::cold]] static void NoHandlerFault(FarPtr target, const char* why, int vector);
  // Runs a handler with the interrupt flag clear; the IRET restores it to `flag_after`.
  void RunInterruptHandler(const Handler& handler, Regs& regs, bool flag_after);
  inline void RunHandler(const Handler& handler, Regs& regs);
  [[gnu::cold, gnu::noinline]] void DropReplacedHandlers();

  // What every port access and every interrupt reads comes first, to share a few cache lines.
  VirtualTime now_ = 0;
  // The front of the queue and its time (UINT64_MAX with nothing scheduled).
  VirtualTime next_event_ = UINT64_MAX;
  EventId next_event_id_ = -1;
  bool in_events_ = false;
  bool interrupt_flag_ = true;
  bool interrupt_pending_ = false;  // the controller may have a deliverable request
  ZeroedArray<PortDevice*> ports_;  // nullptr: open bus
  std::vector<Event> events_;
  InterruptController* controller_ = nullptr;
  mutable std::uint32_t last_handler_at_ = UINT32_MAX;
  // A handler replaced while handlers run is kept until they have all returned: it may be one
  // of them.
  int running_handlers_ = 0;
  mutable const Handler* last_handler_ = nullptr;
  ZeroedArray<std::uint8_t> ram_;

  std::deque<std::function<void()>> event_callbacks_;
  std::vector<std::string> event_names_;
  std::array<MemoryDevice*, 16> memory_devices_{};
  // Elements of an unordered_map stay where they are as it grows, so the last one found can be
  // kept: an interrupt handler is looked up once per interrupt, and it is nearly always the same.
  std::unordered_map<std::uint32_t, Handler> handlers_;
  std::vector<std::unique_ptr<InterruptHandler>> replaced_handlers_;
  std::unordered_map<std::uint16_t, std::uint16_t> next_handler_offset_;
};

}  // namespace platform
