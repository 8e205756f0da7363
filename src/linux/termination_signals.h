#pragma once

#include <memory>

class QSocketNotifier;

namespace kr29 {

// While it exists, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 close every open window of
// the program, as a user closing them would (but without the question a running update asks), so
// the program goes through its normal shutdown and exits with 0. SIGPIPE is ignored from then on.
class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kr29
