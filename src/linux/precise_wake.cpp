// A timerfd ends the loop's sleep at the exact moment, in one wake-up. Qt's own timers
// round their remaining wait up to whole milliseconds from the moment the loop goes to sleep,
// so the loop's own work after a start would add up to 1 ms to every interval.
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <utility>

#include "app/platform.h"

namespace kr29 {

struct PreciseWake::Source {
  int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  QSocketNotifier notifier{fd, QSocketNotifier::Read};
  Clock::time_point due;
  bool armed = false;

  void Set(const itimerspec& expiry) const {
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
  }
  void Drain() const {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t read_bytes = read(fd, &expirations, sizeof expirations);
  }
};

PreciseWake::PreciseWake(std::function<void()> on_due) : source_(std::make_unique<Source>()) {
  // The kernel may end a wait up to 50 us late by default, to batch wake-ups.
  static const bool slack_lowered = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  (void)slack_lowered;
  QObject::connect(&source_->notifier, &QSocketNotifier::activated,
                   [source = source_.get(), call = std::move(on_due)] {
                     source->Drain();
                     // steady_clock is CLOCK_MONOTONIC: an expiry is never early.
                     if (source->armed && Clock::now() >= source->due) {
                       source->armed = false;
                       call();
                     }
                   });
}

PreciseWake::~PreciseWake() {
  const int fd = source_->fd;
  source_.reset();  // the notifier goes before its descriptor
  close(fd);
}

void PreciseWake::WakeAt(Clock::time_point due) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
  itimerspec expiry{};
  expiry.it_value.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
  expiry.it_value.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
  if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0) {
    expiry.it_value.tv_nsec = 1;  // zero would disarm it
  }
  source_->due = due;
  source_->armed = true;
  source_->Set(expiry);
}

void PreciseWake::Cancel() {
  // Left armed: a handler that stops its timer mostly starts it again before returning,
  // and an expiry that nobody waits for any more is drained and ignored.
  source_->armed = false;
}

}  // namespace kr29
