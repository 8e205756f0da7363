/*
 * Hands console control events, which arrive on a system thread, to the one object whose pointer
 * the constructor publishes before installing the handler; Ended() releases a handler that is
 * waiting.
 */
#include "win32/console_stops.h"

#include <atomic>
#include <csignal>

namespace kr29 {

namespace {

// The system gives a closing console's handler 5 s before it ends the process.
constexpr DWORD kCloseWaitMs = 4500;
constexpr int kHangUp = 1;

std::atomic<ConsoleStops*> listening{nullptr};

}  // namespace

ConsoleStops::ConsoleStops(std::function<void(int signal)> on_stop)
    : on_stop_(std::move(on_stop)), ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  listening = this;
  SetConsoleCtrlHandler(&ConsoleStops::Handler, TRUE);
}

ConsoleStops::~ConsoleStops() {
  SetConsoleCtrlHandler(&ConsoleStops::Handler, FALSE);
  listening = nullptr;
  CloseHandle(ended_);
}

// The event is manual-reset, so a call made before the wait begins still ends it.
void ConsoleStops::Ended() {
  SetEvent(ended_);
}

BOOL WINAPI ConsoleStops::Handler(DWORD event) {
  ConsoleStops* stops = listening;
  if (stops == nullptr) {
    // Passes the event on to the next handler.
    return FALSE;
  }
  switch (event) {
    case CTRL_C_EVENT:
      stops->on_stop_(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      stops->on_stop_(SIGTERM);
      return TRUE;
    default:
      stops->on_stop_(kHangUp);
      WaitForSingleObject(stops->ended_, kCloseWaitMs);
      return TRUE;
  }
}

}  // namespace kr29
