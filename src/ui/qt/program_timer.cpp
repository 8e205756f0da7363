#include "ui/qt/program_timer.h"

#include <utility>

namespace kr29 {

ProgramTimer::ProgramTimer(int interval_ms, std::function<void()> on_tick)
    : nominal_ms_(interval_ms) {
  timer_.setInterval(PacedIntervalMs(interval_ms));
  // Coarse timers may fire up to 5% early or late and the block timers must keep their
  // pace; precise timing costs the slow poll nothing.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(on_tick)] { tick(); });
}

void ProgramTimer::SetEnabled(bool enabled) {
  if (enabled == timer_.isActive()) {
    return;
  }
  if (enabled) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void ProgramTimer::SetFloorMs(int floor_ms) {
  // setInterval() restarts a running timer: leave an unchanged one alone.
  const int interval = PacedIntervalMs(nominal_ms_, floor_ms);
  if (interval != timer_.interval()) {
    timer_.setInterval(interval);
  }
}

}  // namespace kr29
