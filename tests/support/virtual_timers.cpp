/*
 * Keeps a due time for each timer and jumps the shared clock straight to the earliest one, so no
 * real time passes. DeliverNext handles a single tick, and RunFor and RunUntil repeat it up to
 * their end time.
 */
#include "tests/support/virtual_timers.h"

#include <utility>

namespace kr29::testing {

VirtualTimers::VirtualTimers(VirtualClock& clock, std::function<void(TimerId)> on_tick)
    : clock_(clock), on_tick_(std::move(on_tick)) {
  for (TimerId timer : {TimerId::Timer1, TimerId::Timer2, TimerId::Timer3}) {
    slot(timer).interval_us = std::int64_t{PacedIntervalMs(TimerIntervalMs(timer))} * 1000;
  }
}

void VirtualTimers::SetEnabled(TimerId timer, bool enabled) {
  Slot& s = slot(timer);
  if (enabled && !s.enabled) {
    s.due_us = clock_.NowMicroseconds() + s.interval_us;
  }
  s.enabled = enabled;
}

bool VirtualTimers::DeliverNext(std::int64_t end_us) {
  int next = -1;
  for (int i = 0; i < 3; ++i) {
    const Slot& s = slots_[i];
    // The strict comparison lets the lower slot go first when two timers are due at the same time.
    if (s.enabled && s.due_us <= end_us && (next < 0 || s.due_us < slots_[next].due_us)) {
      next = i;
    }
  }
  if (next < 0) {
    return false;
  }
  Slot& s = slots_[next];
  clock_.AdvanceTo(s.due_us);
  // A late tick is delivered once; the next one is a full interval after it.
  s.due_us = clock_.NowMicroseconds() + s.interval_us;
  ++s.ticks;
  // Comes last, with the slot already updated, so the handler may stop or restart its timer or run
  // the scheduler again.
  on_tick_(static_cast<TimerId>(next));
  return true;
}

void VirtualTimers::RunFor(std::int64_t duration_us) {
  const std::int64_t end = clock_.NowMicroseconds() + duration_us;
  while (DeliverNext(end)) {
  }
  clock_.AdvanceTo(end);
}

bool VirtualTimers::RunUntil(const std::function<bool()>& done, std::int64_t limit_us) {
  const std::int64_t end = clock_.NowMicroseconds() + limit_us;
  while (DeliverNext(end)) {
    if (done()) {
      return true;
    }
  }
  // Covers a condition that already holds when no tick is delivered.
  return done();
}

}  // namespace kr29::testing
