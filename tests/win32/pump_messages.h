#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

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

}  // namespace kr29::testing
