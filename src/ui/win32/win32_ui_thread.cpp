/*
 * Keeps calls in a queue under mutex_ and posts one window message for each; the window procedure
 * then runs the oldest call on the thread that created the window. A waiting caller wraps its call
 * in a shared Request and sleeps on changed_ until it is done, or until Stop() comes before its
 * start. Stop() also empties the queue, so messages still under way find nothing to run.
 */
#include "ui/win32/win32_ui_thread.h"

#include <memory>
#include <utility>

namespace kr29 {
namespace {

constexpr wchar_t kWindowClass[] = L"KR29UiThread";
// Windows leaves the range from WM_APP up to applications, so no system message has this number.
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

Win32UiThread::Win32UiThread() : thread_id_(GetCurrentThreadId()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            window_class.hInstance, nullptr);
  // Lets the static WindowProc find this object. Messages sent during creation come earlier, but
  // only kRunQueued reads the pointer.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32UiThread::~Win32UiThread() {
  Stop();
  // Works only on the thread that created the window, so the object must be destroyed there.
  DestroyWindow(window_);
}

LRESULT CALLBACK Win32UiThread::WindowProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  if (message == kRunQueued) {
    if (auto* self = reinterpret_cast<Win32UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      self->RunOneQueued();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32UiThread::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return;
    }
    queue_.push_back(std::move(call));
  }
  // Posted after the push, so that the message finds its call in the queue.
  PostMessageW(window_, kRunQueued, 0, 0);
}

void Win32UiThread::RunOneQueued() {
  std::function<void()> call;
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || queue_.empty()) {
      return;
    }
    call = std::move(queue_.front());
    queue_.pop_front();
  }
  // Outside the lock: the call may open a message box whose loop runs further calls.
  call();
}

bool Win32UiThread::RunAndWait(std::function<void()> call) {
  // Waiting here would block the very thread that has to run the call.
  if (GetCurrentThreadId() == thread_id_) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) {
        return false;
      }
    }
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
  // If Stop() came first, Post() drops the call and the wait below ends at once, with stopped_ set
  // and started still false.
  Post([this, request] {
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
  // The call may already be out of the queue but not yet started; it still holds the shared
  // request and returns without running.
  request->abandoned = true;
  return false;
}

void Win32UiThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    queue_.clear();
  }
  changed_.notify_all();
}

}  // namespace kr29
