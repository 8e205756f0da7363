#include "tests/support/queued_ui_thread.h"

#include <utility>

namespace kr29::testing {

void QueuedUiThread::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::make_shared<Task>(Task{std::move(call)}));
  }
  changed_.notify_all();
}

bool QueuedUiThread::RunAndWait(std::function<void()> call) {
  if (std::this_thread::get_id() == ui_thread_) {
    call();
    return true;
  }
  std::unique_lock lock(mutex_);
  if (closed_) {
    return false;
  }
  auto task = std::make_shared<Task>(Task{std::move(call), true});
  queue_.push_back(task);
  changed_.notify_all();
  changed_.wait(lock, [&] { return task->done || closed_; });
  return task->done;
}

void QueuedUiThread::Drain() {
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task->call();
    if (task->waited_for) {
      {
        std::lock_guard lock(mutex_);
        task->done = true;
      }
      changed_.notify_all();
    }
  }
}

bool QueuedUiThread::WaitForCall(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return !queue_.empty(); });
}

void QueuedUiThread::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The callers of the waited-for calls return now; their calls must never run.
    std::erase_if(queue_, [](const auto& task) { return task->waited_for; });
  }
  changed_.notify_all();
}

}  // namespace kr29::testing
