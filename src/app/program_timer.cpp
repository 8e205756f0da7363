/*
 * Repeats a callback by arming one wake-up at a time: SetEnabled arms the first, and each Tick
 * arms the next before it runs the callback.
 */
#include "app/program_timer.h"

#include <algorithm>
#include <utility>

namespace kr29 {

ProgramTimer::ProgramTimer(int interval_ms, std::function<void()> on_tick)
    : nominal_ms_(interval_ms),
      interval_ms_(PacedIntervalMs(interval_ms)),
      on_tick_(std::move(on_tick)),
      wake_([this] { Tick(); }) {}

void ProgramTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  if (enabled) {
    due_ = Clock::now() + std::chrono::milliseconds(interval_ms_);
    wake_.WakeAt(due_);
  } else {
    wake_.Cancel();
  }
}

int ProgramTimer::RemainingMs() const {
  if (!enabled_) {
    return -1;
  }
  // Rounded up, so 0.2 ms left reads as 1; a moment already past reads as 0, which leaves -1 to
  // mean stopped.
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now());
  return std::max(0, static_cast<int>(remaining.count()));
}

void ProgramTimer::SetFloorMs(int floor_ms) {
  interval_ms_ = PacedIntervalMs(nominal_ms_, floor_ms);
}

void ProgramTimer::Tick() {
  if (!enabled_) {
    return;
  }
  // A tick that came late is delivered once; the next one is a full interval after it.
  due_ = Clock::now() + std::chrono::milliseconds(interval_ms_);
  // Armed before the callback, so a handler that stops the timer cancels this wake-up too.
  wake_.WakeAt(due_);
  on_tick_();
}

}  // namespace kr29
