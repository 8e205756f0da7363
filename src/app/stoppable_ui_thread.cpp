#include "app/stoppable_ui_thread.h"

#include <memory>
#include <utility>

namespace kr29 {

bool StoppableUiThread::Stopped() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void StoppableUiThread::Post(std::function<void()> call) {
  if (Stopped()) {
    return;
  }
  Queue([this, call = std::move(call)] {
    if (!Stopped()) {
      call();
    }
  });
}

bool StoppableUiThread::RunAndWait(std::function<void()> call) {
  if (Stopped()) {
    return false;
  }
  if (OnUiThread()) {
    call();
    return true;
  }

  struct Request {
    std::function<void()> call;
    bool started = false;
    bool done = false;
    bool abandoned = false;
  };
  auto request = std::make_shared<Request>();
  request->call = std::move(call);
  Queue([this, request] {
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
  });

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

void StoppableUiThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  DropQueued();
}

}  // namespace kr29
