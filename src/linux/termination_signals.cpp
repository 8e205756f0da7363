#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

#include "linux/termination_signals.h"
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

// A closed terminal or a logout (SIGHUP) ends the program as a request to end it does, and so
// does every other signal whose default would kill it mid-update with the record left open:
// the keyboard's quit (SIGQUIT) and the two that have no meaning for this program (SIGUSR1,
// SIGUSR2).
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// Started with SIGHUP ignored (nohup), the program was asked to outlive its terminal.
bool KeepsIgnoring(int signal) {
  struct sigaction current {};
  return signal == SIGHUP && sigaction(signal, nullptr, &current) == 0 &&
         current.sa_handler == SIG_IGN;
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals() {
  // A reader that went away (a trace piped into a program that ended) makes a write fail
  // with EPIPE instead of killing the program in the middle of an update.
  SetHandler(SIGPIPE, SIG_IGN);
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
  for (const int signal : kEndingSignals) {
    if (!KeepsIgnoring(signal)) {
      SetHandler(signal, OnSignal);
    }
  }
}

TerminationSignals::~TerminationSignals() {
  if (pipe_[0] < 0) {
    return;
  }
  // The program is on its way out either way: a late signal needs nothing more.
  for (const int signal : kEndingSignals) {
    SetHandler(signal, SIG_IGN);
  }
  signal_pipe = -1;
  notifier_.reset();
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace kr29
