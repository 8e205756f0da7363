#pragma once

#include <functional>

namespace kr29 {

// How code on another thread, or code that must run later, reaches the UI thread.
class UiThread {
 public:
  virtual ~UiThread() = default;
  // Queues the call to run on the UI thread once control returns to the event loop.
  virtual void Post(std::function<void()> call) = 0;
  // Runs the call on the UI thread and waits for it. Returns false without running it
  // when the UI thread no longer takes calls (it is shutting the caller down).
  virtual bool RunAndWait(std::function<void()> call) = 0;
};

}  // namespace kr29
