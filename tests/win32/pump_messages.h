#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "win32/precise_wake.h"

namespace kr29::testing {

// Runs this thread's message loop until `done` holds or `limit` has passed; the result of
// `done` at the end.
inline bool PumpMessagesUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
  }
  return done();
}

// The same on the program's own message loop, which waits on the thread's timers itself.
inline bool RunOwnLoopUntil(const std::function<bool()>& done,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // A thread timer's procedure takes no context: the loop's condition waits here.
  static thread_local const std::function<bool()>* condition = nullptr;
  static thread_local std::chrono::steady_clock::time_point deadline;
  condition = &done;
  deadline = std::chrono::steady_clock::now() + limit;
  const UINT_PTR check = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {
    if ((*condition)() || std::chrono::steady_clock::now() >= deadline) {
      PostQuitMessage(0);
    }
  });
  kr29::RunOwnMessageLoop();
  KillTimer(nullptr, check);
  return done();
}

}  // namespace kr29::testing
