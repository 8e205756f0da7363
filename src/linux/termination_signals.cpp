#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

#include "app/termination_signals.h"
#include "linux/tmform.h"

namespace kr29 {
namespace {

// The write end of the self-pipe; the handler may only make async-signal-safe calls.
volatile sig_atomic_t signal_pipe = -1;

void OnSignal(int) {
  const int saved_errno = errno;
  const char byte = 1;
  if (signal_pipe >= 0) {
    [[maybe_unused]] ssize_t written = write(signal_pipe, &byte, 1);
  }
  errno = saved_errno;
}

// The main window closes without its question about a running update: a signal is not
// answered.
void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) {
      continue;
    }
    if (auto* form = dynamic_cast<TMForm*>(widget)) {
      form->CloseWithoutAsking();
    } else {
      widget->close();
    }
  }
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  signal_pipe = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char buffer[16];
    while (read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
    CloseAllWindows();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (pipe_[0] < 0) {
    return;
  }
  // The program is on its way out either way: a late signal needs nothing more.
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal_pipe = -1;
  notifier_.reset();
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace kr29
