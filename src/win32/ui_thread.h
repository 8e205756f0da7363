#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "app/stoppable_ui_thread.h"

namespace kr29 {

// Runs calls on the thread that created it, through that thread's message loop (a hidden
// message-only window is woken once per call). Modal loops, such as a message box's, run
// them too.
class Win32UiThread : public StoppableUiThread {
 public:
  Win32UiThread();
  ~Win32UiThread() override;
  Win32UiThread(const Win32UiThread&) = delete;
  Win32UiThread& operator=(const Win32UiThread&) = delete;

 private:
  bool OnUiThread() const override;
  void Queue(std::function<void()> call) override;
  void DropQueued() override;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void RunOneQueued();

  const DWORD thread_id_;
  HWND window_ = nullptr;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace kr29
