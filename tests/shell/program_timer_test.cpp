#include "ui/qt/program_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "tests/shell/qt_wait.h"

namespace kr29::testing {
namespace {

using std::chrono::milliseconds;

// A long interval so that no tick falls due; remainingTime() shows the phase.
constexpr int kLong = 10000;

TEST(ProgramTimerTest, EnablingARunningTimerKeepsItsPhase) {
  ProgramTimer timer(kLong, [] {});
  timer.SetEnabled(true);
  std::this_thread::sleep_for(milliseconds(60));
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.IsEnabled());
  // A restart would put it back near the full interval.
  EXPECT_LE(timer.RemainingMs(), kLong - 50);
}

TEST(ProgramTimerTest, StartingAStoppedTimerBeginsAFullInterval) {
  ProgramTimer timer(kLong, [] {});
  timer.SetEnabled(true);
  std::this_thread::sleep_for(milliseconds(60));
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.IsEnabled());
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.IsEnabled());
  timer.SetEnabled(true);
  EXPECT_GT(timer.RemainingMs(), kLong - 50);
}

TEST(ProgramTimerTest, TicksDoNotPileUpBehindASlowHandler) {
  int ticks = 0;
  ProgramTimer timer(1, [&] {
    if (++ticks == 1) {
      // Thirty intervals pass while the first tick is handled.
      std::this_thread::sleep_for(milliseconds(30));
    }
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return ticks >= 1; }));
  const int after_slow_tick = ticks;
  QCoreApplication::processEvents();
  EXPECT_LE(ticks - after_slow_tick, 1);
}

}  // namespace
}  // namespace kr29::testing
