/*
 * Runs simulated firmware updates and checks the exit code the watch reports for each. The watch
 * is hooked into the program state as its update listener, and each code it reports is appended to
 * a list. A run lasts until that list has an entry or the time limit passes.
 */
#include "sim/demo/update_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/commands.h"
#include "tests/support/sim_program/sim_program.h"

namespace {

using kr29::UpdateWatch;
using kr29::testing::SimProgram;

// The watch hears the program's updates; the handlers talk to the window alone.
struct Watched : SimProgram {
  Watched() {
    S.UpdateEvents = &watch;
    watch.OnDone = [this](int code) { done.push_back(code); };
  }
  // Whatever the click handler reports before it returns reaches the watch between these two
  // calls.
  void Press() {
    watch.Pressed();
    View.ClickUpdate();
    watch.PressReturned();
  }
  // The result of RunUntil is dropped: a timeout shows as an empty list, which ElementsAre then
  // rejects, as it does a second code.
  void Run(std::int64_t limit_us = 120'000'000) {
    RunUntil([this] { return !done.empty(); }, limit_us);
  }
  UpdateWatch watch;
  std::vector<int> done;
};

TEST(UpdateWatch, CompletedUpdateEndsWithZero) {
  Watched p;
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
  p.Press();
  p.Run();
  EXPECT_THAT(p.done, ::testing::ElementsAre(0));
  EXPECT_TRUE(p.Instrument.UpdateCompleted());
  EXPECT_EQ(p.View.Log.back(), u"Прошивка успешно");
}

// Stops after the erase, and a press refused before it: each ends once, with 1.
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
    // A fresh program for each fault keeps an earlier fault or code out of the next case.
    Watched p;
    faults[i](p);
    ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
    p.Press();
    p.Run(5'000'000);
    EXPECT_THAT(p.done, ::testing::ElementsAre(1)) << "fault " << i;
    EXPECT_FALSE(p.Instrument.UpdateCompleted()) << "fault " << i;
  }
}

TEST(UpdateWatch, PollingAloneEndsNothing) {
  Watched p;
  // The condition is never true, so the program runs for the full 3 seconds without a press.
  p.RunUntil([] { return false; }, 3'000'000);
  EXPECT_TRUE(p.done.empty());
  EXPECT_FALSE(p.watch.Outcome());
}

}  // namespace
