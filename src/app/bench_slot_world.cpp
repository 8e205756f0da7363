#include "app/bench_slot_world.h"

#include "app/reporting_call.h"

namespace kr29 {

BenchSlotWorld::BenchSlotWorld(const SlotSetup& setup, SlotPorts ports, int timer_floor_ms,
                               StoppableUiThread& ui_thread)
    : ui(ui_thread),
      timers{
          ProgramTimer{TimerIntervalMs(TimerId::Timer1), [this] { slot.Tick(TimerId::Timer1); }},
          ProgramTimer{TimerIntervalMs(TimerId::Timer2), [this] { slot.Tick(TimerId::Timer2); }},
          ProgramTimer{TimerIntervalMs(TimerId::Timer3), [this] { slot.Tick(TimerId::Timer3); }}},
      slot(setup, Bound(ports)) {
  if (timer_floor_ms >= 0) {
    for (ProgramTimer& timer : timers) {
      timer.SetFloorMs(timer_floor_ms);
    }
  }
  slot.Start();
}

BenchSlotWorld::~BenchSlotWorld() {
  // No reader waits for this thread once it stops taking calls.
  ui.Stop();
}

SlotPorts BenchSlotWorld::Bound(SlotPorts ports) {
  ports.SystemClock = &clock;
  ports.Ui = &ui;
  ports.Timers = this;
  // As the window runs its handlers: what escapes one is said, and the loop goes on.
  ports.RunHandler = [this](const std::function<void()>& handler) {
    CallReportingErrors(*slot.State().MForm, handler);
  };
  return ports;
}

void BenchSlotWorld::SetEnabled(TimerId timer, bool enabled) {
  timers[static_cast<std::size_t>(timer)].SetEnabled(enabled);
}

}  // namespace kr29
