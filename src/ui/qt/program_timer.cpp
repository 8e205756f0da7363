#include "ui/qt/program_timer.h"

#include <utility>

namespace kr29 {

ProgramTimer::ProgramTimer(int interval_ms, std::function<void()> on_tick) {
  timer_.setInterval(interval_ms);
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

}  // namespace kr29
