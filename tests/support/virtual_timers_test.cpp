// The tests' timers must obey the window's timer rules, or every handler test built on
// them proves nothing about the real window.
#include "tests/support/fake_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace kr29::testing {
namespace {

struct Tick {
  TimerId timer;
  std::int64_t at_us;
};

class VirtualTimersTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  std::vector<Tick> ticks;
  std::function<void(TimerId)> handler = [this](TimerId t) {
    ticks.push_back({t, clock.NowMicroseconds()});
  };
  // Looks handler up on each tick, so a test can replace it after construction. The clock is
  // declared first because the timers keep a reference to it.
  VirtualTimers timers{clock, [this](TimerId t) { handler(t); }};
};

TEST_F(VirtualTimersTest, StartingBeginsAFullIntervalAndEnablingARunningTimerKeepsItsPhase) {
  timers.SetEnabled(TimerId::Timer1, true);
  timers.RunFor(300'000);
  timers.SetEnabled(TimerId::Timer1, true);  // already running: no restart
  timers.RunFor(250'000);
  // The two runs end at 550'000 us, enough for one 500'000 us interval. A restart at 300'000 would
  // have put the tick at 800'000, past the end.
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].at_us, 500'000);

  timers.SetEnabled(TimerId::Timer1, false);
  clock.Advance(100);
  timers.SetEnabled(TimerId::Timer1, true);  // stopped: a full interval from now
  const std::int64_t restarted = clock.NowMicroseconds();
  // The restart comes at 550'100 us, so the tick is due at 1'050'100, inside a run that ends at
  // 1'150'100.
  timers.RunFor(600'000);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[1].at_us, restarted + 500'000);
}

TEST_F(VirtualTimersTest, IntervalsBelowTheSystemsFloorRunAtTheFloor) {
  timers.SetEnabled(TimerId::Timer2, true);  // 1 ms
  timers.SetEnabled(TimerId::Timer3, true);  // 2 ms
  timers.RunFor(35'000);
  ASSERT_EQ(ticks.size(), 6u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    // Both timers tick at 10, 20 and 30 ms, so the ticks come in pairs: indexes 0 and 1 give
    // 10'000, 2 and 3 give 20'000, 4 and 5 give 30'000.
    EXPECT_EQ(ticks[i].at_us, 10'000 * static_cast<std::int64_t>(i / 2 + 1)) << "tick " << i;
  }
}

TEST_F(VirtualTimersTest, ATickThatFallsDueDuringALongHandlerIsDeliveredOnceAfterIt) {
  handler = [this](TimerId t) {
    ticks.push_back({t, clock.NowMicroseconds()});
    if (ticks.size() == 1) {
      clock.Sleep(100);  // ten intervals of Timer2 pass inside the handler
    }
  };
  timers.SetEnabled(TimerId::Timer2, true);
  // The second tick was due at 20'000 us but is delivered at 110'000. The one after it moves to
  // 120'000, past the end at 115'000.
  timers.RunFor(115'000);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].at_us, 10'000);
  EXPECT_EQ(ticks[1].at_us, 110'000);  // at once, not ten times
}

TEST_F(VirtualTimersTest, AHandlerThatRestartsItsOwnTimerWaitsAFreshInterval) {
  handler = [this](TimerId t) {
    ticks.push_back({t, clock.NowMicroseconds()});
    // Without this stop, enabling the timer below would keep the due time of 20'000 us that was
    // set before the handler ran.
    timers.SetEnabled(TimerId::Timer3, false);
    clock.Sleep(5);
    timers.SetEnabled(TimerId::Timer3, true);
  };
  timers.SetEnabled(TimerId::Timer3, true);
  timers.RunFor(30'000);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].at_us, 10'000);
  EXPECT_EQ(ticks[1].at_us, 25'000);  // 10 ms + 5 ms pause + a full 10 ms interval
}

TEST_F(VirtualTimersTest, TicksRunNestedInsideAMessageBoxOpenedByAHandler) {
  FakeView view(clock);
  std::vector<TimerId> order;
  view.OnTimerTick = [&](TimerId t) {
    order.push_back(t);
    if (t == TimerId::Timer2) {
      // Stopped before the box opens, or Timer2 would tick again every 10 ms inside it and open
      // further boxes.
      view.SetTimerEnabled(TimerId::Timer2, false);
      view.ShowMessageBox(u"x", u"", MessageIcon::None);
    }
  };
  view.OnClearLogClick = [&] { view.ClearLog(); };
  view.WhileMessageBoxOpen = [&](std::size_t) {
    view.AppendLog(u"line");
    view.ClickClearLog();
    view.Timers.RunFor(1'000'000);  // the box's own loop keeps Timer1 ticking
  };
  view.SetTimerEnabled(TimerId::Timer1, false);
  view.SetTimerEnabled(TimerId::Timer1, true);
  view.SetTimerEnabled(TimerId::Timer2, true);
  // Timer2 fires at 10 ms and the nested run lasts until 1'010 ms, so Timer1 ticks inside it at
  // 500 and 1'000 ms although this outer run covers only 10 ms.
  view.Timers.RunFor(10'000);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], TimerId::Timer2);
  EXPECT_EQ(order[1], TimerId::Timer1);
  EXPECT_EQ(order[2], TimerId::Timer1);
  // The line added while the box was open is gone, so the clear click reached its handler during
  // the box.
  EXPECT_TRUE(view.Log.empty());
}

TEST(FakeViewTest, ADisabledUpdateButtonIgnoresClicks) {
  VirtualClock clock;
  FakeView view(clock);
  int clicks = 0;
  view.OnUpdateClick = [&] { ++clicks; };
  view.ClickUpdate();
  view.SetUpdateEnabled(true);
  view.ClickUpdate();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(view.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(view.Timers.IsEnabled(TimerId::Timer2));
}

}  // namespace
}  // namespace kr29::testing
