#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kr29 {

// Calls its callback from the event loop once a moment on the steady clock has come, and
// not before nor later than it must. Each platform gives its own: the toolkits' timers
// round their waits to whole milliseconds or to the system's timer granularity, which
// would add up to a millisecond or more to every interval.
class PreciseWake {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PreciseWake(std::function<void()> on_due);
  ~PreciseWake();
  PreciseWake(const PreciseWake&) = delete;
  PreciseWake& operator=(const PreciseWake&) = delete;

  // Replaces any earlier moment.
  void WakeAt(Clock::time_point due);
  void Cancel();

 private:
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace kr29
