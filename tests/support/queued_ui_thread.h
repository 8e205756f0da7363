#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ports/ui_thread.h"

namespace kr29::testing {

// A UI thread for tests: the thread that builds it is the UI thread, and calls queued by
// Post or by another thread's RunAndWait run only when that thread drains the queue.
class QueuedUiThread : public UiThread {
 public:
  QueuedUiThread() : ui_thread_(std::this_thread::get_id()) {}

  void Post(std::function<void()> call) override;
  bool RunAndWait(std::function<void()> call) override;

  // Runs every queued call, also those queued meanwhile, on the calling thread.
  void Drain();
  // Waits until a call is queued, at most `limit`; false when none came.
  bool WaitForCall(std::chrono::milliseconds limit);
  // From now on RunAndWait returns false without running its call, also for callers
  // that are waiting already.
  void Close();

 private:
  struct Task {
    std::function<void()> call;
    bool waited_for = false;
    bool done = false;
  };

  const std::thread::id ui_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Task>> queue_;
  bool closed_ = false;
};

}  // namespace kr29::testing
