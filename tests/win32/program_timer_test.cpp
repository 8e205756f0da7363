// The window's timers on the Win32 wake. Only lower bounds of time are asserted (a tick
// never comes early), which hold whatever the machine's load; how late a tick may come is
// the pace benchmark's to measure.
#include "app/program_timer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/platform.h"
#include "tests/app/timer_floor_check.h"
#include "tests/win32/pump_messages.h"

namespace kr29::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Blocks the thread long enough for an expiry due now to have been posted to it.
void LetExpiryArrive() {
  Sleep(40);
}

TEST(Win32PreciseWakeTest, NeverBeforeItsMomentAndOnceOnly) {
  std::vector<Clock::time_point> calls;
  PreciseWake wake([&] { calls.push_back(Clock::now()); });
  const Clock::time_point due = Clock::now() + milliseconds(20);
  wake.WakeAt(due);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !calls.empty(); }));
  EXPECT_GE(calls[0], due);
  PumpMessagesUntil([] { return false; }, milliseconds(60));
  EXPECT_EQ(calls.size(), 1U);
}

// An expiry already on its way belongs to the moment it was set for: a later moment set in
// the meantime still waits its whole time, and a cancel drops it.
TEST(Win32PreciseWakeTest, AnExpiryOnItsWayCountsOnlyForItsOwnMoment) {
  std::vector<Clock::time_point> calls;
  PreciseWake wake([&] { calls.push_back(Clock::now()); });
  wake.WakeAt(Clock::now());
  LetExpiryArrive();
  const Clock::time_point later = Clock::now() + milliseconds(200);
  wake.WakeAt(later);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !calls.empty(); }));
  EXPECT_GE(calls[0], later);

  wake.WakeAt(Clock::now());
  LetExpiryArrive();
  wake.Cancel();
  PumpMessagesUntil([] { return false; }, milliseconds(60));
  EXPECT_EQ(calls.size(), 1U);
}

TEST(Win32ProgramTimerTest, AnIntervalBelowTheFloorRunsAtTheFloor) {
  ExpectTheFloorHolds([](const std::function<bool()>& done) { return PumpMessagesUntil(done); });
}

TEST(Win32ProgramTimerTest, TicksDoNotPileUpBehindASlowHandler) {
  int ticks = 0;
  ProgramTimer timer(1, [&] {
    if (++ticks == 1) {
      Sleep(100);  // ten intervals pass while the first tick is handled
    }
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(PumpMessagesUntil([&] { return ticks >= 1; }));
  const int after_slow_tick = ticks;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  EXPECT_LE(ticks - after_slow_tick, 1);
}

constexpr wchar_t kBoxTitle[] = L"kr29 timer test box";

void CloseTestBox() {
  if (HWND box = FindWindowW(nullptr, kBoxTitle)) {
    PostMessageW(box, WM_CLOSE, 0, 0);
  }
}

// A message box runs a loop of its own, which knows nothing of the timers: they must tick
// inside it. From the third on, a tick closes the box; a plain system timer closes it after a while
// otherwise.
TEST(Win32ProgramTimerTest, TicksGoOnWhileAMessageBoxIsOpen) {
  int ticks = 0;
  ProgramTimer timer(1, [&] {
    if (++ticks >= 3) {
      CloseTestBox();
    }
  });
  const UINT_PTR fallback =
      SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { CloseTestBox(); });
  timer.SetEnabled(true);
  MessageBoxW(nullptr, L"", kBoxTitle, MB_OK);
  KillTimer(nullptr, fallback);
  EXPECT_GE(ticks, 3);
}

}  // namespace
}  // namespace kr29::testing
