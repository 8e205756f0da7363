/*
 * Checks how calls reach the UI thread: posted ones, ones another thread waits on, and ones cut
 * off by a stop. Each test's own thread plays the UI thread, so a queued call runs when that
 * thread pumps messages.
 */
#include "win32/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/win32/pump_messages.h"

namespace kr29::testing {
namespace {

TEST(Win32UiThreadTest, PostedCallsRunInOrderFromTheMessageLoopOnly) {
  Win32UiThread ui;
  std::vector<int> ran;
  ui.Post([&] { ran.push_back(1); });
  ui.Post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(PumpMessagesUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(Win32UiThreadTest, RunAndWaitFromAnotherThreadRunsOnTheUiThreadAndWaits) {
  Win32UiThread ui;
  const DWORD ui_thread = GetCurrentThreadId();
  std::atomic<DWORD> ran_on{0};
  std::atomic<bool> returned{false}, result{false};
  std::thread reader([&] {
    result = ui.RunAndWait([&] { ran_on = GetCurrentThreadId(); });
    returned = true;
  });
  // Pumping has to come before the join: the reader returns after its call has run here, so
  // joining first would deadlock.
  ASSERT_TRUE(PumpMessagesUntil([&] { return returned.load(); }));
  reader.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ran_on, ui_thread);
  // From the UI thread itself the call runs at once.
  bool ran_here = false;
  EXPECT_TRUE(ui.RunAndWait([&] { ran_here = true; }));
  EXPECT_TRUE(ran_here);
}

TEST(Win32UiThreadTest, StopReleasesAWaitingThreadWithoutRunningItsCall) {
  Win32UiThread ui;
  std::atomic<bool> ran{false}, waiting{false};
  // Starts true so that the false expected below must come from RunAndWait.
  bool result = true;
  std::thread reader([&] {
    waiting = true;
    result = ui.RunAndWait([&] { ran = true; });
  });
  while (!waiting) {
    std::this_thread::yield();
  }
  // The flag is set just before RunAndWait, so this pause gives the reader time to start waiting.
  Sleep(20);
  ui.Stop();
  reader.join();  // would hang if Stop() did not release it
  EXPECT_FALSE(result);
  // The condition never holds, so this pumps for the full 50 ms, giving a leftover call its chance
  // to run.
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(ran);
  ui.Post([&] { ran = true; });
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kr29::testing
