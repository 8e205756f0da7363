#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "ports/ui_thread.h"

namespace kr29 {

// The hand-over to the UI thread that every shell shares: once stopped no call runs, and a
// RunAndWait() ends with its call or with Stop(). A shell says only whether the caller is on
// the UI thread and how a call is queued to its event loop.
// Shutdown order: Stop() (on the UI thread), then join every thread that may call
// RunAndWait(), then destroy this object.
class StoppableUiThread : public UiThread {
 public:
  void Post(std::function<void()> call) final;
  // From the UI thread itself the call runs at once.
  bool RunAndWait(std::function<void()> call) final;
  // From now on no call runs: queued ones are dropped and every RunAndWait() still waiting,
  // or made later, returns false. Lets a thread that is being joined finish.
  void Stop();

 protected:
  virtual bool OnUiThread() const = 0;
  // Runs `call` on the UI thread once its event loop (or a modal loop in it) gets there,
  // after the calls queued before it.
  virtual void Queue(std::function<void()> call) = 0;
  // Lets go of the calls queued and not yet run, with what they hold; they would not run.
  virtual void DropQueued() {}

 private:
  bool Stopped();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

}  // namespace kr29
