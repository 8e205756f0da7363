#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ports/view.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {

// The window's three timers on a virtual clock, with the window's timer rules: an
// interval below the system's floor runs at the floor, enabling a running timer keeps its
// phase, starting a stopped one begins a full interval, a tick that falls due while a
// handler runs is delivered once afterwards.
// Ticks may nest: a handler that runs the scheduler (as a message box's loop does)
// gets the ticks that fall due meanwhile, its own timer's included.
class VirtualTimers {
 public:
  VirtualTimers(VirtualClock& clock, std::function<void(TimerId)> on_tick);

  void SetEnabled(TimerId timer, bool enabled);
  bool IsEnabled(TimerId timer) const { return slot(timer).enabled; }
  int Ticks(TimerId timer) const { return slot(timer).ticks; }

  // Delivers every tick due up to `duration_us` from now, in time order.
  void RunFor(std::int64_t duration_us);
  // Delivers ticks until `done` holds after one of them, or until `limit_us` of virtual
  // time has passed or no timer runs. Returns whether `done` held.
  bool RunUntil(const std::function<bool()>& done, std::int64_t limit_us);

 private:
  struct Slot {
    std::int64_t interval_us = 0;
    bool enabled = false;
    std::int64_t due_us = 0;
    int ticks = 0;
  };
  const Slot& slot(TimerId timer) const { return slots_[static_cast<int>(timer)]; }
  Slot& slot(TimerId timer) { return slots_[static_cast<int>(timer)]; }
  // Delivers the earliest tick due at or before `end_us`; false when there is none.
  bool DeliverNext(std::int64_t end_us);

  VirtualClock& clock_;
  std::function<void(TimerId)> on_tick_;
  std::array<Slot, 3> slots_;
};

}  // namespace kr29::testing
