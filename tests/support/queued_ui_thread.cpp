/*
 * Keeps calls from any thread in a mutex-guarded deque and runs them in order on the thread that
 * drains it.
 */
#include "tests/support/queued_ui_thread.h"

#include <utility>

namespace kr29::testing {

void QueuedUiThread::Queue(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
  }
  queued_.notify_all();
}

void QueuedUiThread::DropQueued() {
  std::deque<std::function<void()>> dropped;  // freed once the lock is let go
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

void QueuedUiThread::Drain() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        return;
      }
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the lock released, so the call may itself queue more calls, which this loop then
    // picks up.
    call();
  }
}

bool QueuedUiThread::WaitForCall(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return queued_.wait_for(lock, limit, [&] { return !queue_.empty(); });
}

}  // namespace kr29::testing
