// The two timers (AdLib style: 80 us and 320 us steps) and the card's interrupt line.
#include "platform/gus/gus.h"
#include "platform/gus/gus_ports.h"
#include "platform/pic.h"

namespace platform {

namespace {

using gf1::kStatusDma;
using gf1::kStatusTimer1;
using gf1::kStatusTimer2;

constexpr VirtualTime kTimerStep[2] = {80'000, 320'000};
// Timer control (45h) enables, and the AdLib flag and mask bit of each timer.
constexpr std::uint8_t kTimerEnable[2] = {0x04, 0x08};
constexpr std::uint8_t kAdlibFlag[2] = {0x40, 0x20};

}  // namespace

VirtualTime Gus::TimerPeriod(int timer) const {
  return (256 - VirtualTime{timer_count_[timer]}) * kTimerStep[timer];
}

void Gus::WriteTimerStart(std::uint8_t value) {
  if (value & 0x80) {  // resets the AdLib-style flags, nothing else
    adlib_flags_ = 0;
    return;
  }
  adlib_masks_ = value & 0x60;
  for (int t = 0; t < 2; ++t) {
    const bool start = (value >> t) & 1;
    if (start && !timer_running_[t]) {
      // Counting starts now; the first expiry comes one whole period later.
      timer_running_[t] = true;
      machine_.Schedule(timer_event_[t], machine_.Now() + TimerPeriod(t));
    } else if (!start && timer_running_[t]) {
      timer_running_[t] = false;
      machine_.Cancel(timer_event_[t]);
    }
  }
}

template <int kTimer>
void Gus::TimerExpired() {
  // The counter reloads from its register and keeps counting.
  machine_.Schedule(timer_event_[kTimer], machine_.Now() + TimerPeriod(kTimer));
  if (!(adlib_masks_ & kAdlibFlag[kTimer])) adlib_flags_ |= kAdlibFlag[kTimer] | 0x80;
  if (timer_control_ & kTimerEnable[kTimer]) {
    irq_status_ |= kTimer == 0 ? kStatusTimer1 : kStatusTimer2;
    UpdateIrq();
  }
}

void Gus::AddTimerEvents() {
  // Here, with the expiry they run, so that it is compiled into them.
  timer_event_[0] = machine_.AddEvent("gus timer 1", [this] { TimerExpired<0>(); });
  timer_event_[1] = machine_.AddEvent("gus timer 2", [this] { TimerExpired<1>(); });
}

void Gus::ClearPendingIrqs() {
  irq_status_ = 0;
  for (gf1::Voice& v : voices_) {
    v.control &= static_cast<std::uint8_t>(~gf1::kVoiceIrqPending);
    v.ramp_control &= static_cast<std::uint8_t>(~gf1::kRampIrqPending);
  }
  wave_pending_voices_ = 0;
  ramp_pending_voices_ = 0;
}

void Gus::NoteVoiceIrqEnables(int voice) {
  const gf1::Voice& v = voices_[voice];
  const std::uint32_t bit = 1u << voice;
  if ((v.control & gf1::kVoiceIrqEnable) || (v.ramp_control & gf1::kRampIrqEnable)) {
    irq_enabled_voices_ |= bit;
  } else {
    irq_enabled_voices_ &= ~bit;
  }
}

void Gus::CollectPendingVoices() {
  for (std::uint32_t rest = irq_enabled_voices_; rest != 0; rest &= rest - 1) {
    const int i = __builtin_ctz(rest);
    if (voices_[i].control & gf1::kVoiceIrqPending) wave_pending_voices_ |= 1u << i;
    if (voices_[i].ramp_control & gf1::kRampIrqPending) ramp_pending_voices_ |= 1u << i;
  }
}

void Gus::RaiseLine() {
  pic_.RaiseIrq(IrqLine());
}

}  // namespace platform
