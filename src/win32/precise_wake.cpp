// SetTimer lands late by up to the system's timer granularity even at its finest resolution.
// Here a waitable timer, high-resolution where the system has one, wakes a thread that sleeps
// on it; the thread posts a message to a window of this thread, whose handler calls back. A
// posted message reaches every message loop of the thread, so the wake also comes while a
// message box runs its own. Nothing waits by spinning.
//
// A timer that rounds its waits up to whole milliseconds (Wine's server does) is set off a
// lead before the moment instead, and the thread sleeps out the rest on the system's sleep,
// which there ends to the microsecond. The thread sees which kind it has from how late the
// timer goes off; where the timer is precise, it is set for the moment itself.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "app/platform.h"
#include "win32/message_only_window.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kr29 {

namespace {

using namespace std::chrono_literals;
using Clock = PreciseWake::Clock;

constexpr wchar_t kWindowClass[] = L"KR29PreciseWake";
constexpr UINT kExpired = WM_APP + 2;
// Later than this, and often, the timer rounds up to whole milliseconds; the lead then covers
// one millisecond and the hand-over to the thread.
constexpr auto kRoundingTimer = 500us;
constexpr auto kRoundingLead = 1200us;

HANDLE CreateWakeTimer() {
  // Systems before Windows 10 1803 refuse the high-resolution flag; their plain timer runs at
  // the resolution the update asks for.
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  return timer != nullptr ? timer : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

LONGLONG HundredNanoseconds(Clock::duration wait) {
  return std::chrono::ceil<std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>>(wait)
      .count();
}

// Sleeps `wait` on the system's own sleep (NtDelayExecution, whose waits are counted in 100 ns,
// unlike Sleep's whole milliseconds), not alertable.
void SleepFor(Clock::duration wait) {
  using Delay = LONG(WINAPI*)(BOOLEAN, PLARGE_INTEGER);
  static const auto delay = reinterpret_cast<Delay>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
  LARGE_INTEGER relative{};
  relative.QuadPart = -std::max<LONGLONG>(1, HundredNanoseconds(wait));
  if (delay != nullptr) {
    delay(FALSE, &relative);
  }
}

}  // namespace

struct PreciseWake::Source {
  std::function<void()> on_due;
  std::atomic<Clock::time_point> due{};
  bool armed = false;
  // How long before the moment the timer goes off, and when it was last set to: the waiting
  // thread keeps them.
  std::atomic<Clock::duration> lead{Clock::duration::zero()};
  std::atomic<Clock::time_point> set_for{};
  HANDLE timer = CreateWakeTimer();
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  std::thread waiter;

  // Sets the timer to go off at the moment less the lead, at once when that has passed.
  void Arm() {
    const Clock::time_point now = Clock::now();
    const Clock::time_point when = std::max(due.load() - lead.load(), now);
    set_for = when;
    LARGE_INTEGER relative{};
    relative.QuadPart = -std::max<LONGLONG>(1, HundredNanoseconds(when - now));
    SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
  }

  void Wait() {
    // How late the timer went off, as a maximum that falls slowly between late wakes.
    Clock::duration overrun{};
    const HANDLE handles[] = {stop, timer};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      const Clock::time_point now = Clock::now();
      overrun = std::max(now - set_for.load(), overrun - overrun / 64);
      lead = overrun > kRoundingTimer ? Clock::duration(kRoundingLead) : Clock::duration::zero();
      if (const Clock::duration left = due.load() - now; left > 0s && left <= kRoundingLead) {
        SleepFor(left);
      }
      PostMessageW(window, kExpired, 0, 0);
    }
  }

  // On the window's thread. An expiry left over from a moment that has been replaced since,
  // or one that came early, sets the timer again instead.
  void Expired() {
    if (!armed) {
      return;
    }
    if (Clock::now() < due.load()) {
      Arm();
      return;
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
