#pragma once

#include <QTimer>
#include <functional>

#include "ui/view.h"

namespace kr29 {

// A repeating timer with the program's rules: an interval below the system's floor runs at
// the floor, enabling a running timer keeps its phase (QTimer::start() would restart it),
// starting a stopped one begins a full interval, and a tick that falls due during a handler
// is delivered once after it.
class ProgramTimer {
 public:
  ProgramTimer(int interval_ms, std::function<void()> on_tick);
  ProgramTimer(const ProgramTimer&) = delete;
  ProgramTimer& operator=(const ProgramTimer&) = delete;

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return timer_.isActive(); }
  // The interval it really runs at.
  int IntervalMs() const { return timer_.interval(); }
  // Milliseconds to the next tick; -1 while stopped.
  int RemainingMs() const { return timer_.remainingTime(); }
  // Only for fast scripted runs of the demo: a floor below kTimerFloorMs is not the
  // instrument's pace. Set it while the timer is stopped.
  void SetFloorMs(int floor_ms);

 private:
  const int nominal_ms_;
  QTimer timer_;
};

}  // namespace kr29
