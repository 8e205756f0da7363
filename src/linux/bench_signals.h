#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kr29 {

// SIGINT, SIGTERM and SIGHUP as events of the main thread's event loop, each with its number.
// Built before any other thread: the signals are blocked in every thread from then on and
// read from a signal descriptor, so none of them ends the program by itself. SIGPIPE is ignored.
class BenchSignals {
 public:
  explicit BenchSignals(std::function<void(int signal)> on_signal);
  ~BenchSignals();
  BenchSignals(const BenchSignals&) = delete;
  BenchSignals& operator=(const BenchSignals&) = delete;

 private:
  int descriptor_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kr29
