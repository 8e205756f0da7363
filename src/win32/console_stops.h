#pragma once

#include <windows.h>

#include <functional>

namespace kr29 {

// The console's stops as the signals they stand for: Ctrl+C as SIGINT, Ctrl+Break as SIGTERM,
// the console's close, the user's logoff and the system's shutdown as SIGHUP. Each is handed
// to `on_stop` on the system's handler thread, which must pass it on. For the last three the
// system ends the process once the handler returns, so the handler waits (a few seconds at
// most, what the system allows) until the run has said Ended(). One at a time per process.
class ConsoleStops {
 public:
  explicit ConsoleStops(std::function<void(int signal)> on_stop);
  ~ConsoleStops();
  ConsoleStops(const ConsoleStops&) = delete;
  ConsoleStops& operator=(const ConsoleStops&) = delete;

  // Every write has stopped and its record is closed.
  void Ended();

 private:
  static BOOL WINAPI Handler(DWORD event);

  std::function<void(int)> on_stop_;
  HANDLE ended_;
};

}  // namespace kr29
