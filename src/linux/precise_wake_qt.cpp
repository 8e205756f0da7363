// Without a precise system timer: a Qt timer wakes the loop shortly before the moment and
// the rest is a sleep.
#include <QTimer>
#include <algorithm>
#include <thread>
#include <utility>

#include "app/platform.h"

namespace kr29 {

namespace {

constexpr auto kWakeLead = std::chrono::milliseconds(1);

}  // namespace

struct PreciseWake::Source {
  QTimer timer;
  Clock::time_point due;
};

PreciseWake::PreciseWake(std::function<void()> on_due) : source_(std::make_unique<Source>()) {
  source_->timer.setSingleShot(true);
  source_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&source_->timer, &QTimer::timeout,
                   [source = source_.get(), call = std::move(on_due)] {
                     std::this_thread::sleep_until(source->due);
                     call();
                   });
}

PreciseWake::~PreciseWake() = default;

void PreciseWake::WakeAt(Clock::time_point due) {
  source_->due = due;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - kWakeLead - Clock::now());
  source_->timer.start(std::max(0, static_cast<int>(wait.count())));
}

void PreciseWake::Cancel() {
  source_->timer.stop();
}

}  // namespace kr29
