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
#include "win32/message_box.h"

namespace kr29::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Blocks the thread long enough for an expiry due now to have been posted to it.
void LetExpiryArrive() {
  Sleep(40);
}

using Pump = bool (*)(const std::function<bool()>& done, milliseconds limit);

// Each wake comes through either loop: posted by the wake's thread to any message loop, or
// waited for by the program's own loop itself.
class Win32PreciseWakeTest : public ::testing::TestWithParam<Pump> {
 protected:
  bool PumpUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10'000)) {
    return GetParam()(done, limit);
  }
};

INSTANTIATE_TEST_SUITE_P(Loops, Win32PreciseWakeTest,
                         ::testing::Values(&PumpMessagesUntil, &RunOwnLoopUntil));

TEST_P(Win32PreciseWakeTest, NeverBeforeItsMomentAndOnceOnly) {
  std::vector<Clock::time_point> calls;
  PreciseWake wake([&] { calls.push_back(Clock::now()); });
  const Clock::time_point due = Clock::now() + milliseconds(20);
  wake.WakeAt(due);
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  EXPECT_GE(calls[0], due);
  PumpUntil([] { return false; }, milliseconds(60));
  EXPECT_EQ(calls.size(), 1U);
}

// An expiry already on its way belongs to the moment it was set for: a later moment set in
// the meantime still waits its whole time, and a cancel drops it.
TEST_P(Win32PreciseWakeTest, AnExpiryOnItsWayCountsOnlyForItsOwnMoment) {
  std::vector<Clock::time_point> calls;
  PreciseWake wake([&] { calls.push_back(Clock::now()); });
  wake.WakeAt(Clock::now());
  LetExpiryArrive();
  const Clock::time_point later = Clock::now() + milliseconds(200);
  wake.WakeAt(later);
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  EXPECT_GE(calls[0], later);

  wake.WakeAt(Clock::now());
  LetExpiryArrive();
  wake.Cancel();
  PumpUntil([] { return false; }, milliseconds(60));
  EXPECT_EQ(calls.size(), 1U);
}

TEST_P(Win32PreciseWakeTest, AnIntervalBelowTheFloorRunsAtTheFloor) {
  ExpectTheFloorHolds([this](const std::function<bool()>& done) { return PumpUntil(done); });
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
// inside it, also where the program's own loop waited on them until the box opened, and that
// loop must have them again once the box is gone. From the third on, a tick closes the box;
// a plain system timer closes it after a while otherwise.
TEST_P(Win32PreciseWakeTest, TicksGoOnWhileAMessageBoxIsOpen) {
  int ticks = 0;
  int ticks_in_box = 0;
  bool box_open = false;
  ProgramTimer timer(1, [&] {
    ++ticks;
    if (box_open && ++ticks_in_box >= 3) {
      CloseTestBox();
    }
  });
  const UINT_PTR fallback =
      SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { CloseTestBox(); });
  timer.SetEnabled(true);
  bool box_shown = false;
  PumpUntil([&] {
    if (!box_shown && ticks >= 2) {
      box_shown = box_open = true;
      ShowOwnerlessMessageBox(u"", u"kr29 timer test box", MessageIcon::None);
      box_open = false;
    }
    return box_shown && ticks >= ticks_in_box + 4;
  });
  KillTimer(nullptr, fallback);
  EXPECT_GE(ticks_in_box, 3);
  EXPECT_GE(ticks - ticks_in_box, 4);
}

}  // namespace
}  // namespace kr29::testing
