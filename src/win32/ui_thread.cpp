/*
 * Keeps calls from other code in a mutex-guarded queue and posts one message for each, so that the
 * creating thread's message loop runs them in the order they were queued.
 */
#include "win32/ui_thread.h"

#include <utility>

#include "win32/message_only_window.h"

namespace kr29 {
namespace {

constexpr wchar_t kWindowClass[] = L"KR29UiThread";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

Win32UiThread::Win32UiThread() : thread_id_(GetCurrentThreadId()) {
  window_ = CreateMessageOnlyWindow(kWindowClass, WindowProc, this);
}

Win32UiThread::~Win32UiThread() {
  // Before the window goes, since Queue posts to it.
  Stop();
  DestroyWindow(window_);
}

LRESULT CALLBACK Win32UiThread::WindowProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  if (message == kRunQueued) {
    if (auto* self = MessageWindowOwner<Win32UiThread>(window)) {
      self->RunOneQueued();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32UiThread::OnUiThread() const {
  return GetCurrentThreadId() == thread_id_;
}

void Win32UiThread::Queue(std::function<void()> call) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(call));
  }
  PostMessageW(window_, kRunQueued, 0, 0);
}

void Win32UiThread::DropQueued() {
  // Declared outside the lock's block, so the calls are destroyed after the mutex is released;
  // what they captured may then queue again without a deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    dropped.swap(queue_);
  }
}

void Win32UiThread::RunOneQueued() {
  std::function<void()> call;
  {
    std::lock_guard lock(queue_mutex_);
    // Happens when DropQueued emptied the queue after the message was posted.
    if (queue_.empty()) {
      return;
    }
    call = std::move(queue_.front());
    queue_.pop_front();
  }
  // Outside the lock: the call may open a message box whose loop runs further calls.
  call();
}

}  // namespace kr29
