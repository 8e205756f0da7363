/*
 * Checks how calls handed to a QtUiThread from the UI thread and from worker threads are run,
 * waited for and dropped. The test body plays the UI thread, so a queued call runs only while the
 * body processes Qt events. Workers share results with it through atomics or by being joined
 * before the check.
 */
#include "linux/ui_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/linux/qt_wait.h"

namespace kr29::testing {
namespace {

TEST(QtUiThreadTest, RunAndWaitRunsTheCallOnTheUiThreadBeforeReturning) {
  QtUiThread ui;
  const auto ui_id = std::this_thread::get_id();
  std::thread::id ran_on;
  // -1 means the worker has not finished and -2 that the call was refused, so the wait below ends
  // on either outcome.
  std::atomic<int> result{-1};
  int value = 0;
  std::thread worker([&] {
    const bool ok = ui.RunAndWait([&] {
      ran_on = std::this_thread::get_id();
      value = 42;
    });
    // The call's effects are visible as soon as RunAndWait returns.
    result = ok ? value : -2;
  });
  ASSERT_TRUE(ProcessEventsUntil([&] { return result != -1; }));
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ran_on, ui_id);
}

TEST(QtUiThreadTest, PostRunsLaterOnTheUiThread) {
  QtUiThread ui;
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  ui.Post([&] {
    ran_on = std::this_thread::get_id();
    ran = true;
  });
  EXPECT_FALSE(ran);
  // The loop is not served during this join, so a Post that waited for the UI thread would hang
  // here.
  std::thread([&] { ui.Post([] {}); }).join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(QtUiThreadTest, StopReleasesAWaitingThreadWithoutRunningItsCall) {
  QtUiThread ui;
  std::atomic<bool> waiting{false};
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread reader([&] {
    waiting = true;
    result = ui.RunAndWait([&] { ran = true; }) ? 1 : 0;
  });
  // The UI thread does not serve its loop: it is shutting down and joins the reader.
  while (!waiting) {
    std::this_thread::yield();
  }
  // The flag is set just before RunAndWait, so the pause gives the reader time to be blocked
  // inside it when Stop comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ui.Stop();
  reader.join();
  EXPECT_EQ(result, 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  // Calls made after Stop() neither run nor wait.
  std::atomic<bool> late_ran{false};
  std::thread([&] { EXPECT_FALSE(ui.RunAndWait([&] { late_ran = true; })); }).join();
  ui.Post([&] { late_ran = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(late_ran);
}

TEST(QtUiThreadTest, RunAndWaitOnTheUiThreadRunsAtOnce) {
  QtUiThread ui;
  bool ran = false;
  EXPECT_TRUE(ui.RunAndWait([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kr29::testing
