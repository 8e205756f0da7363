#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace kr29 {

// Calls its callback from the event loop once a moment on the steady clock has come, and
// not before. Qt's own timers round their remaining wait up to whole milliseconds from the
// moment the loop goes to sleep, so the loop's own work after a start would add up to 1 ms
// to every interval; this wake does not.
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
