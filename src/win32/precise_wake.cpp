// SetTimer lands late by up to the system's timer granularity even at its finest resolution.
// Here a waitable timer, high-resolution where the system has one, wakes a waiting thread
// shortly before the moment; the thread posts a message to a window of this thread, and its
// handler waits out the rest of the lead on the clock itself. A posted message reaches every
// message loop of the thread, so the wake also comes while a message box runs its own.
#include <windows.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "app/platform.h"
#include "win32/message_only_window.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kr29 {

namespace {

constexpr wchar_t kWindowClass[] = L"KR29PreciseWake";
constexpr UINT kExpired = WM_APP + 2;
// How long before the moment the timer goes off: more than the timer and the hand-over to
// this thread are late by, so that what is left is a short wait on the clock.
constexpr auto kWakeLead = std::chrono::microseconds(2000);

HANDLE CreateWakeTimer() {
  // Systems before Windows 10 1803 refuse the high-resolution flag; their plain timer runs at
  // the resolution the update asks for.
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  return timer != nullptr ? timer : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

}  // namespace

struct PreciseWake::Source {
  std::function<void()> on_due;
  Clock::time_point due;
  bool armed = false;
  HANDLE timer = CreateWakeTimer();
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  std::thread waiter;

  // Sets the timer to go off a lead before the moment, at once when that has passed.
  void Arm() const {
    const auto wait =
        std::chrono::duration_cast<std::chrono::nanoseconds>(due - kWakeLead - Clock::now());
    LARGE_INTEGER relative{};
    relative.QuadPart = -std::max<LONGLONG>(1, wait.count() / 100);  // 100 ns units, relative
    SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
  }

  void Wait() const {
    const HANDLE handles[] = {stop, timer};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      PostMessageW(window, kExpired, 0, 0);
    }
  }

  // On the window's thread. An expiry left over from a moment that has been replaced since,
  // or a timer that went off early, sets the timer again instead.
  void Expired() {
    if (!armed) {
      return;
    }
    if (Clock::now() < due - kWakeLead) {
      Arm();
      return;
    }
    // A yield would give the processor away for a whole time slice on a busy machine.
    while (Clock::now() < due) {
      YieldProcessor();
    }
    armed = false;
    on_due();
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kExpired) {
      if (auto* source = MessageWindowOwner<Source>(window)) {
        source->Expired();
      }
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

PreciseWake::PreciseWake(std::function<void()> on_due) : source_(std::make_unique<Source>()) {
  source_->on_due = std::move(on_due);
  source_->window = CreateMessageOnlyWindow(kWindowClass, Source::WindowProc, source_.get());
  source_->waiter = std::thread([source = source_.get()] { source->Wait(); });
}

PreciseWake::~PreciseWake() {
  SetEvent(source_->stop);
  source_->waiter.join();
  DestroyWindow(source_->window);  // drops an expiry still queued for it
  CloseHandle(source_->stop);
  CloseHandle(source_->timer);
}

void PreciseWake::WakeAt(Clock::time_point due) {
  source_->due = due;
  source_->armed = true;
  source_->Arm();
}

void PreciseWake::Cancel() {
  // Left set: a handler that stops its timer mostly starts it again before returning, and an
  // expiry that nobody waits for any more is ignored.
  source_->armed = false;
}

}  // namespace kr29
