#include "app/program_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/app/timer_floor_check.h"
#include "tests/linux/qt_wait.h"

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
      // Ten intervals pass while the first tick is handled.
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return ticks >= 1; }));
  const int after_slow_tick = ticks;
  QCoreApplication::processEvents();
  EXPECT_LE(ticks - after_slow_tick, 1);
}

TEST(ProgramTimerTest, AnIntervalBelowTheFloorRunsAtTheFloor) {
  ExpectTheFloorHolds([](const std::function<bool()>& done) { return ProcessEventsUntil(done); });
}

TEST(ProgramTimerTest, OnlyALoweredFloorLetsAShortIntervalThrough) {
  ProgramTimer block(1, [] {});
  ProgramTimer poll(500, [] {});
  poll.SetEnabled(true);
  std::this_thread::sleep_for(milliseconds(60));
  block.SetFloorMs(0);
  poll.SetFloorMs(0);
  EXPECT_EQ(block.IntervalMs(), 1);
  EXPECT_EQ(poll.IntervalMs(), 500);
  EXPECT_LE(poll.RemainingMs(), 500 - 50);  // the running poll was not restarted
}

}  // namespace
}  // namespace kr29::testing
