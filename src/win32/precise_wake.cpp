// SetTimer lands late by up to the system's timer granularity even at its finest resolution.
// Here a waitable timer, high-resolution where the system has one, says when a moment has
// come. Nothing waits by spinning.
//
// In the thread's own message loop the thread waits on its wakes' timers itself. Elsewhere
// (a message box runs its own loop, or the thread runs none of ours) a thread per wake waits
// on the timer and posts a message to a window of the thread, whose handler calls back; a
// posted message reaches every message loop of the thread. Under Wine every wait, post and
// timer setting is a trip through its server: the hand-over would add a post and a second
// thread's wait to every tick, which is why the own loop takes the wait over.
//
// A timer that rounds its waits up to whole milliseconds (Wine's server does) is set off a
// lead before the moment instead, and the thread sleeps out the rest on the system's sleep,
// which there ends to the microsecond. Who waits sees which kind of timer it has from how late
// it goes off; where the timer is precise, it is set for the moment itself. A rounding timer
// is no better than the own loop's wait ending at the lead itself, which needs no setting:
// there the wait's timeout carries the earliest such moment of the thread, and a timer is set
// again only when a loop that is not ours takes over.
#include "win32/precise_wake.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

// A wake as the thread's own loop sees it.
struct OwnWake {
  virtual ~OwnWake() = default;
  virtual HANDLE Timer() const = 0;
  virtual void TimerWentOff() = 0;
  // When the loop's wait is to end for it rather than for its timer, if it is to.
  virtual std::optional<Clock::time_point> WaitEndsAt() const = 0;
  virtual void WaitEnded() = 0;
  // A loop that is not ours runs now: a moment the own loop's wait carried goes to the timer.
  virtual void HandOverToTimer() = 0;
};

// Which loop a thread runs, and so who waits on its wakes' timers: while `posted` is set, the
// wakes' threads; while `own` is set, the thread itself. Each wake's thread keeps it.
struct ThreadLoops {
  HANDLE posted = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE own = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int own_loops = 0;
  int foreign_loops = 0;
  std::vector<OwnWake*> wakes;

  ThreadLoops() = default;
  ~ThreadLoops() {
    CloseHandle(posted);
    CloseHandle(own);
  }
  ThreadLoops(const ThreadLoops&) = delete;
  ThreadLoops& operator=(const ThreadLoops&) = delete;

  void Changed(int& loops, int by) {
    const bool was_own = OwnWaits();
    loops += by;
    if (OwnWaits() != was_own) {
      if (was_own) {
        for (OwnWake* wake : wakes) {
          wake->HandOverToTimer();
        }
      }
      ResetEvent(was_own ? own : posted);
      SetEvent(was_own ? posted : own);
    }
  }
  bool OwnWaits() const { return own_loops > 0 && foreign_loops == 0; }
};

const std::shared_ptr<ThreadLoops>& ThisThreadLoops() {
  thread_local const auto loops = std::make_shared<ThreadLoops>();
  return loops;
}

// The wake whose wait is to end first, and how many whole milliseconds from now, rounded down
// (the wait's timeout is counted in them): none and INFINITE when no wait is to end.
std::pair<OwnWake*, DWORD> FirstWaitEnd(const ThreadLoops& loops) {
  OwnWake* first = nullptr;
  Clock::time_point first_at{};
  for (OwnWake* wake : loops.wakes) {
    const std::optional<Clock::time_point> at = wake->WaitEndsAt();
    if (at && (first == nullptr || *at < first_at)) {
      first = wake;
      first_at = *at;
    }
  }
  if (first == nullptr) {
    return {nullptr, INFINITE};
  }
  const auto left = std::chrono::floor<std::chrono::milliseconds>(first_at - Clock::now());
  return {first, static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(0, left.count()))};
}

// Until a message comes or one of the thread's wakes is due; a timer that went off, or a wait
// that ended for a wake, is seen to. True when messages wait, ones that were there before the
// call too.
bool WaitForMessageOrWake(const ThreadLoops& loops) {
  // On the stack: this runs before every message the thread takes. A thread has a few timers.
  std::array<HANDLE, MAXIMUM_WAIT_OBJECTS - 1> timers{};
  assert(loops.wakes.size() <= timers.size());
  const auto count = static_cast<DWORD>(loops.wakes.size());
  for (DWORD i = 0; i < count; ++i) {
    timers[i] = loops.wakes[i]->Timer();
  }
  const auto [first, timeout] = FirstWaitEnd(loops);
  const DWORD woke =
      MsgWaitForMultipleObjectsEx(count, timers.data(), timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (woke == WAIT_TIMEOUT) {
    first->WaitEnded();
    return false;
  }
  if (woke < WAIT_OBJECT_0 + count) {
    loops.wakes[woke - WAIT_OBJECT_0]->TimerWentOff();
    return false;
  }
  return true;
}

}  // namespace

struct PreciseWake::Source : OwnWake {
  std::function<void()> on_due;
  std::atomic<Clock::time_point> due{};
  bool armed = false;
  // How long before the moment the timer goes off, and when it was last set to: the waiting
  // thread keeps them.
  std::atomic<Clock::duration> lead{Clock::duration::zero()};
  std::atomic<Clock::time_point> set_for{};
  std::atomic<bool> pending = false;
  // While the own loop waits and the timer rounds: when that loop's wait is to end, instead
  // of the timer. Only the thread the wake belongs to keeps it.
  std::optional<Clock::time_point> wait_ends_at;
  // How late the timer went off, as a maximum that falls slowly between late wakes.
  std::atomic<Clock::duration> overrun{};
  HANDLE timer = CreateWakeTimer();
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  std::shared_ptr<ThreadLoops> loops = ThisThreadLoops();
  std::thread waiter;

  HANDLE Timer() const override { return timer; }

  void TimerWentOff() override {
    SleepToTheMoment();
    Expired();
  }

  std::optional<Clock::time_point> WaitEndsAt() const override { return wait_ends_at; }

  // Only the timer's own expiries tell how late it goes off: the wait's ends are not learnt.
  void WaitEnded() override {
    wait_ends_at.reset();
    SleepOutTheLead(Clock::now());
    Expired();
  }

  void HandOverToTimer() override {
    if (wait_ends_at) {
      SetTimerFor(*wait_ends_at);
      wait_ends_at.reset();
    }
  }

  // Just after the timer went off: learns how late it goes off, and sleeps out a lead.
  void SleepToTheMoment() {
    pending = false;
    const Clock::time_point now = Clock::now();
    const Clock::duration was = overrun;
    overrun = std::max(now - set_for.load(), was - was / 64);
    lead =
        overrun.load() > kRoundingTimer ? Clock::duration(kRoundingLead) : Clock::duration::zero();
    SleepOutTheLead(now);
  }

  void SleepOutTheLead(Clock::time_point now) const {
    if (const Clock::duration left = due.load() - now; left > 0s && left <= 2 * kRoundingLead) {
      SleepFor(left);
    }
  }

  // Sets the timer to go off at the moment less the lead, at once when that has passed; a
  // rounding one only when a loop that is not ours waits.
  void Arm() {
    const Clock::time_point now = Clock::now();
    const Clock::time_point when = std::max(due.load() - lead.load(), now);
    if (lead.load() > 0s && loops->OwnWaits()) {
      wait_ends_at = when;
      return;
    }
    // A rounding timer already on its way to go off less than a lead before this is left so:
    // the sleep after it covers the rest, and a new setting is a trip through Wine's server.
    // A handler that restarts its timer, as the block timer's does, sets it twice per tick.
    if (pending && lead.load() > 0s && when >= set_for.load() &&
        when - set_for.load() < lead.load()) {
      return;
    }
    SetTimerFor(when);
  }

  void SetTimerFor(Clock::time_point when) {
    set_for = when;
    pending = true;
    LARGE_INTEGER relative{};
    relative.QuadPart = -std::max<LONGLONG>(1, HundredNanoseconds(when - Clock::now()));
    SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
  }

  // The wake's own thread: waits on the timer while the wakes come posted, else stands by.
  void Wait() {
    const HANDLE standing_by[] = {stop, loops->posted};
    const HANDLE waiting[] = {stop, loops->own, timer};
    while (WaitForMultipleObjects(2, standing_by, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      DWORD woke = 0;
      while ((woke = WaitForMultipleObjects(3, waiting, FALSE, INFINITE)) == WAIT_OBJECT_0 + 2) {
        SleepToTheMoment();
        PostMessageW(window, kExpired, 0, 0);
      }
      if (woke != WAIT_OBJECT_0 + 1) {
        return;
      }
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
  source_->loops->wakes.push_back(source_.get());
}

PreciseWake::~PreciseWake() {
  std::erase(source_->loops->wakes, source_.get());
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
  // The timer is left set: a handler that stops its timer mostly starts it again before
  // returning, and an expiry that nobody waits for any more is ignored. The loop's wait end
  // costs nothing to drop.
  source_->armed = false;
  source_->wait_ends_at.reset();
}

void RunOwnMessageLoop(const std::function<bool(MSG&)>& pre_translate) {
  ThreadLoops& loops = *ThisThreadLoops();
  loops.Changed(loops.own_loops, +1);
  MSG message;
  for (;;) {
    // After a wake, the wait itself sees whether messages came meanwhile: a look into the
    // queue is a trip through Wine's server.
    if (!WaitForMessageOrWake(loops)) {
      continue;
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        loops.Changed(loops.own_loops, -1);
        return;
      }
      if (pre_translate && pre_translate(message)) {
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

ForeignMessageLoop::ForeignMessageLoop() {
  ThreadLoops& loops = *ThisThreadLoops();
  loops.Changed(loops.foreign_loops, +1);
}

ForeignMessageLoop::~ForeignMessageLoop() {
  ThreadLoops& loops = *ThisThreadLoops();
  loops.Changed(loops.foreign_loops, -1);
}

}  // namespace kr29
