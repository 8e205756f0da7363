#include "linux/bench_slot_thread.h"

#include <array>

#include "app/program_timer.h"
#include "app/reporting_call.h"
#include "app/steady_clock.h"
#include "linux/ui_thread.h"

namespace kr29 {

// Everything of the slot that belongs to its thread.
struct QtSlotThread::World : SlotTimers {
  World(const SlotSetup& setup, SlotPorts ports, int timer_floor_ms)
      : timers{ProgramTimer{TimerIntervalMs(TimerId::Timer1), [this] { Tick(TimerId::Timer1); }},
               ProgramTimer{TimerIntervalMs(TimerId::Timer2), [this] { Tick(TimerId::Timer2); }},
               ProgramTimer{TimerIntervalMs(TimerId::Timer3), [this] { Tick(TimerId::Timer3); }}},
        slot(setup, Bound(ports)) {
    if (timer_floor_ms >= 0) {
      for (ProgramTimer& timer : timers) {
        timer.SetFloorMs(timer_floor_ms);
      }
    }
    slot.Start();
  }
  ~World() override {
    // No reader waits for this thread once it stops taking calls.
    ui.Stop();
  }

  SlotPorts Bound(SlotPorts ports) {
    ports.SystemClock = &clock;
    ports.Ui = &ui;
    ports.Timers = this;
    // As the window runs its handlers: what escapes one is said, and the loop goes on.
    ports.RunHandler = [this](const std::function<void()>& handler) {
      CallReportingErrors(*slot.State().MForm, handler);
    };
    return ports;
  }
  void SetEnabled(TimerId timer, bool enabled) override {
    timers[static_cast<std::size_t>(timer)].SetEnabled(enabled);
  }
  void Tick(TimerId timer) { slot.Tick(timer); }

  SteadyClock clock;
  QtUiThread ui;
  std::array<ProgramTimer, 3> timers;
  BenchSlot slot;
};

QtSlotThread::QtSlotThread(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms) {
  context_.moveToThread(&thread_);
  thread_.start();
  QMetaObject::invokeMethod(
      &context_,
      [this, setup, ports, timer_floor_ms] {
        world_ = std::make_unique<World>(setup, ports, timer_floor_ms);
      },
      Qt::QueuedConnection);
}

QtSlotThread::~QtSlotThread() {
  QMetaObject::invokeMethod(
      &context_, [this] { world_.reset(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void QtSlotThread::Run(std::function<void(BenchSlot&)> call) {
  QMetaObject::invokeMethod(
      &context_, [this, call = std::move(call)] { call(world_->slot); }, Qt::QueuedConnection);
}

}  // namespace kr29
