#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "device/ui_thread.h"

namespace kr29 {

// Runs calls on the thread that created it, through that thread's Qt event loop.
// Shutdown order: Stop() (on the UI thread), then join every thread that may call
// RunAndWait(), then destroy this object.
class QtUiThread : public UiThread {
 public:
  QtUiThread();
  ~QtUiThread() override;

  void Post(std::function<void()> call) override;
  // From the UI thread itself the call runs at once.
  bool RunAndWait(std::function<void()> call) override;
  // From now on no call runs: queued ones are dropped and every RunAndWait() still waiting,
  // or made later, returns false. Lets a thread that is being joined finish.
  void Stop();

 private:
  struct Request;

  QObject context_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

}  // namespace kr29
