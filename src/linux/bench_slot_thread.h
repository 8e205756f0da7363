#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

#include "bench/bench_supervisor.h"

namespace kr29 {

// A bench slot on a Qt thread of its own, with no window: that thread's event loop runs the
// slot's three timers (each on a precise wake of its own), its UI-thread hand-over and every
// call handed to it. The slot is built there and destroyed there.
class QtSlotThread : public SlotHost {
 public:
  // `ports` gives the journal; the clock, UI thread and timers are the thread's own.
  // `timer_floor_ms` below 0 keeps the instrument's pace.
  QtSlotThread(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms);
  ~QtSlotThread() override;
  QtSlotThread(const QtSlotThread&) = delete;
  QtSlotThread& operator=(const QtSlotThread&) = delete;

  void Run(std::function<void(BenchSlot&)> call) override;

 private:
  struct World;

  QThread thread_;
  QObject context_;  // lives on the thread: calls queued to it run there
  std::unique_ptr<World> world_;
};

}  // namespace kr29
