#include "ui/qt/program_timer.h"

#include <algorithm>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace kr29 {

namespace {

// How long before a tick is due the loop is woken; the rest is slept precisely.
constexpr auto kWakeLead = std::chrono::milliseconds(1);

void LowerTimerSlack() {
#ifdef __linux__
  // The kernel may end a sleep up to 50 us late by default, to batch wake-ups.
  static const bool lowered = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  (void)lowered;
#endif
}

}  // namespace

ProgramTimer::ProgramTimer(int interval_ms, std::function<void()> on_tick)
    : nominal_ms_(interval_ms),
      interval_ms_(PacedIntervalMs(interval_ms)),
      on_tick_(std::move(on_tick)) {
  LowerTimerSlack();
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wake_, &QTimer::timeout, [this] { Fire(); });
}

void ProgramTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  if (enabled) {
    due_ = Clock::now() + std::chrono::milliseconds(interval_ms_);
    WakeBeforeDue();
  } else {
    wake_.stop();
  }
}

int ProgramTimer::RemainingMs() const {
  if (!enabled_) {
    return -1;
  }
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now());
  return std::max(0, static_cast<int>(remaining.count()));
}

void ProgramTimer::SetFloorMs(int floor_ms) {
  interval_ms_ = PacedIntervalMs(nominal_ms_, floor_ms);
}

void ProgramTimer::WakeBeforeDue() {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due_ - kWakeLead - Clock::now());
  wake_.start(std::max(0, static_cast<int>(wait.count())));
}

void ProgramTimer::Fire() {
  if (!enabled_) {
    return;
  }
  std::this_thread::sleep_until(due_);
  // A tick that came late is delivered once; the next one is a full interval after it.
  due_ = Clock::now() + std::chrono::milliseconds(interval_ms_);
  WakeBeforeDue();
  on_tick_();
}

}  // namespace kr29
