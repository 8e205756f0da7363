#pragma once

#include <chrono>
#include <functional>

#include "app/platform.h"
#include "ports/view.h"

namespace kr29 {

// A repeating timer with the program's rules: an interval below the system's floor runs at
// the floor, enabling a running timer keeps its phase, starting a stopped one begins a full
// interval, and a tick that falls due during a handler is delivered once after it. Its
// ticks come on time, not late by the event loop's own work.
class ProgramTimer {
 public:
  ProgramTimer(int interval_ms, std::function<void()> on_tick);
  ProgramTimer(const ProgramTimer&) = delete;
  ProgramTimer& operator=(const ProgramTimer&) = delete;

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // The interval it really runs at.
  int IntervalMs() const { return interval_ms_; }
  // Milliseconds to the next tick; -1 while stopped.
  int RemainingMs() const;
  // Only for fast scripted runs of the demo: a floor below kTimerFloorMs is not the
  // instrument's pace. Set it while the timer is stopped.
  void SetFloorMs(int floor_ms);

 private:
  using Clock = PreciseWake::Clock;
  void Tick();

  const int nominal_ms_;
  int interval_ms_;
  bool enabled_ = false;
  Clock::time_point due_;
  std::function<void()> on_tick_;
  PreciseWake wake_;
};

}  // namespace kr29
