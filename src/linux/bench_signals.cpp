#include "linux/bench_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <utility>

namespace kr29 {

namespace {
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

BenchSignals::BenchSignals(std::function<void(int signal)> on_signal) {
  signal(SIGPIPE, SIG_IGN);
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  descriptor_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (descriptor_ < 0) {
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                   [this, call = std::move(on_signal)] {
                     signalfd_siginfo info{};
                     while (read(descriptor_, &info, sizeof info) == sizeof info) {
                       call(static_cast<int>(info.ssi_signo));
                     }
                   });
}

BenchSignals::~BenchSignals() {
  notifier_.reset();
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

}  // namespace kr29
