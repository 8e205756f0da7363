#pragma once

#include <QTimer>
#include <functional>

namespace kr29 {

// A repeating timer with the program's rules: enabling a running timer keeps its phase
// (QTimer::start() would restart it), starting a stopped one begins a full interval, and a
// tick that falls due during a handler is delivered once after it.
class ProgramTimer {
 public:
  ProgramTimer(int interval_ms, std::function<void()> on_tick);
  ProgramTimer(const ProgramTimer&) = delete;
  ProgramTimer& operator=(const ProgramTimer&) = delete;

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return timer_.isActive(); }
  int IntervalMs() const { return timer_.interval(); }
  // Milliseconds to the next tick; -1 while stopped.
  int RemainingMs() const { return timer_.remainingTime(); }

 private:
  QTimer timer_;
};

}  // namespace kr29
