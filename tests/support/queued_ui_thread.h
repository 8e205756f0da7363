#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/stoppable_ui_thread.h"

namespace kr29::testing {

// A UI thread for tests on the shipped hand-over's rules: the thread that builds it is the UI
// thread, and calls queued by Post or by another thread's RunAndWait run only when that
// thread drains the queue.
class QueuedUiThread : public StoppableUiThread {
 public:
  QueuedUiThread() : ui_thread_(std::this_thread::get_id()) {}

  // Runs every queued call, also those queued meanwhile, on the calling thread.
  void Drain();
  // Waits until a call is queued, at most `limit`; false when none came.
  bool WaitForCall(std::chrono::milliseconds limit);
  // Stop(), under the name the tests use: no call runs from now on.
  void Close() { Stop(); }

 private:
  bool OnUiThread() const override { return std::this_thread::get_id() == ui_thread_; }
  void Queue(std::function<void()> call) override;
  void DropQueued() override;

  const std::thread::id ui_thread_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace kr29::testing
