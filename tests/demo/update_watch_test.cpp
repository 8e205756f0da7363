/*
 * Puts an UpdateWatch between the simulated program and its window and checks which code the watch
 * reports for an update: 0 once it completes, 1 when it stops. The handlers write to the watch,
 * and its codes collect in done. OnMaybeStopped only raises a flag; Run's condition then calls
 * Check outside the handler. The two update tests wait for the button to be enabled, call Pressed
 * before the click, and run until a code arrives.
 */
#include "sim/demo/update_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/commands.h"
#include "tests/support/sim_program/sim_program.h"

namespace {

using kr29::UpdateWatch;
using kr29::testing::SimProgram;

// The program's handlers talk to the watch, which passes everything on to the window.
struct Watched : SimProgram {
  Watched() {
    S.MForm = &watch;
    watch.OnDone = [this](int code) { done.push_back(code); };
    // Judged once the handler that may have stopped the update has returned.
    watch.OnMaybeStopped = [this] { check_due = true; };
  }
  void Run(std::int64_t limit_us = 120'000'000) {
    RunUntil(
        [this] {
          if (check_due) {
            // Cleared before Check, so that a notice raised during the check is kept for the next
            // turn.
            check_due = false;
            watch.Check();
          }
          return !done.empty();
        },
        limit_us);
  }
  UpdateWatch watch{View};
  std::vector<int> done;
  bool check_due = false;
};

TEST(UpdateWatch, CompletedUpdateEndsWithZero) {
  Watched p;
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
  p.watch.Pressed();
  p.View.ClickUpdate();
  p.Run();
  EXPECT_THAT(p.done, ::testing::ElementsAre(0));
  EXPECT_TRUE(p.Instrument.UpdateCompleted());
  // The window saw everything the handlers wrote.
  EXPECT_EQ(p.View.Log.back(), u"Прошивка успешно");
  EXPECT_EQ(p.View.ProgressPosition, 106496);
}

TEST(UpdateWatch, StopsEndWithOne) {
  const std::vector<std::function<void(Watched&)>> faults = {
      [](Watched& p) { p.Instrument.WrongChecksumAtBlock(3); },
      [](Watched& p) { p.Instrument.SetOptionBits(0); },
      [](Watched& p) { p.Instrument.SetEraseFails(true); },
      [](Watched& p) {
        p.BeforeSend = [&p](const kr29::Report& report) {
          if (report[kr29::kCommandByte] == kr29::CmdWriteBlock) {
            p.DropDevice();
          }
        };
      },
  };
  for (std::size_t i = 0; i < faults.size(); ++i) {
    Watched p;
    faults[i](p);
    ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
    p.watch.Pressed();
    p.View.ClickUpdate();
    // An extra check straight after the click, besides those Run makes, must not add a second
    // code.
    p.watch.Check();
    p.Run(5'000'000);
    EXPECT_THAT(p.done, ::testing::ElementsAre(1)) << "fault " << i;
    EXPECT_FALSE(p.Instrument.UpdateCompleted()) << "fault " << i;
  }
}

TEST(UpdateWatch, PollingAloneEndsNothing) {
  Watched p;
  // The condition is never true, so polling runs for the full three simulated seconds.
  p.RunUntil([] { return false; }, 3'000'000);
  p.watch.Check();
  EXPECT_TRUE(p.done.empty());
  EXPECT_FALSE(p.watch.Outcome());
}

}  // namespace
