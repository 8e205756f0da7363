#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "device/ui_thread.h"

namespace kr29 {

// Runs calls on the thread that created it, through that thread's message loop (a hidden
// message-only window is woken once per call). Modal loops, such as a message box's, run
// them too. Shutdown order: Stop() (on the UI thread), then join every thread that may call
// RunAndWait(), then destroy this object.
class Win32UiThread : public UiThread {
 public:
  Win32UiThread();
  ~Win32UiThread() override;
  Win32UiThread(const Win32UiThread&) = delete;
  Win32UiThread& operator=(const Win32UiThread&) = delete;

  void Post(std::function<void()> call) override;
  // From the UI thread itself the call runs at once.
  bool RunAndWait(std::function<void()> call) override;
  // From now on no call runs: queued ones are dropped and every RunAndWait() still waiting,
  // or made later, returns false. Lets a thread that is being joined finish.
  void Stop();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void RunOneQueued();

  const DWORD thread_id_;
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

}  // namespace kr29
