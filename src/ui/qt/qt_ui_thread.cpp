/*
 * Hands calls to the thread that owns context_ by queued Qt invocations. A waiting caller shares a
 * Request with its queued call; its flags change under mutex_, and changed_ wakes the caller.
 * Stop() sets stopped_, which a queued call tests when its turn comes, and wakes the waiters.
 */
#include "ui/qt/qt_ui_thread.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

namespace kr29 {

// Held by shared_ptr, since the queued call may outlive the caller that gave up on it.
struct QtUiThread::Request {
  std::function<void()> call;
  bool started = false;
  bool done = false;
  bool abandoned = false;
};

QtUiThread::QtUiThread() = default;

QtUiThread::~QtUiThread() {
  Stop();
}

void QtUiThread::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(
      &context_,
      [this, call = std::move(call)] {
        {
          std::lock_guard lock(mutex_);
          if (stopped_) {
            return;
          }
        }
        // Run unlocked: mutex_ is not recursive, and the call may itself use RunAndWait() or
        // Stop().
        call();
      },
      Qt::QueuedConnection);
}

bool QtUiThread::RunAndWait(std::function<void()> call) {
  // Queuing and waiting here would deadlock, as this thread is the one that must run the call.
  if (QThread::currentThread() == context_.thread()) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) {
        return false;
      }
    }
    call();
    return true;
  }

  auto request = std::make_shared<Request>();
  request->call = std::move(call);
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return false;
    }
  }
  QMetaObject::invokeMethod(
      &context_,
      [this, request] {
        {
          std::lock_guard lock(mutex_);
          if (stopped_ || request->abandoned) {
            return;
          }
          request->started = true;
        }
        request->call();
        {
          std::lock_guard lock(mutex_);
          request->done = true;
        }
        changed_.notify_all();
      },
      Qt::QueuedConnection);

  std::unique_lock lock(mutex_);
  // A call that has started is waited for to its end, even across Stop(): it runs on the
  // UI thread and finishes before that thread can join us.
  changed_.wait(lock, [&] { return request->done || (stopped_ && !request->started); });
  if (request->done) {
    return true;
  }
  request->abandoned = true;
  return false;
}

void QtUiThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace kr29
