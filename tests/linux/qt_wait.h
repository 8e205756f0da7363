#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace kr29::testing {

// Runs the event loop until `done` holds or `timeout_ms` has passed; returns `done()`.
// The time-out only bounds a failing test; passing tests never reach it.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

}  // namespace kr29::testing
