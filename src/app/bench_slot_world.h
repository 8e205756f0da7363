#pragma once

#include <array>

#include "app/program_timer.h"
#include "app/steady_clock.h"
#include "app/stoppable_ui_thread.h"
#include "bench/bench_slot.h"

namespace kr29 {

// Everything of a bench slot that belongs to its thread: its three timers (each on a precise
// wake of its own), its clock and the slot, built and destroyed on that thread, whose event
// loop `ui` hands calls to.
struct BenchSlotWorld : SlotTimers {
  // `timer_floor_ms` below 0 keeps the instrument's pace.
  BenchSlotWorld(const SlotSetup& setup, SlotPorts ports, int timer_floor_ms,
                 StoppableUiThread& ui);
  ~BenchSlotWorld() override;
  BenchSlotWorld(const BenchSlotWorld&) = delete;
  BenchSlotWorld& operator=(const BenchSlotWorld&) = delete;

  void SetEnabled(TimerId timer, bool enabled) override;

  SteadyClock clock;
  StoppableUiThread& ui;
  std::array<ProgramTimer, 3> timers;
  BenchSlot slot;

 private:
  SlotPorts Bound(SlotPorts ports);
};

}  // namespace kr29
