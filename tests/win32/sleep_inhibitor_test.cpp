// The sleep guard on the whole program core in virtual time: the execution state it asks the
// system for, through a seam that records every call, and what Wine itself answers.
#include "win32/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/sim_program/sim_program.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;

// Every state the guard set, in order; the system's answer is the state before.
struct RecordedCalls {
  SleepInhibitor::SetExecutionState Seam() {
    return [this](EXECUTION_STATE state) {
      calls.push_back(state);
      return refuse ? EXECUTION_STATE{0} : ES_CONTINUOUS;
    };
  }
  std::vector<EXECUTION_STATE> calls;
  bool refuse = false;
};

// Presses Update once the poll has enabled it; the erase has gone out on return.
void StartUpdate(SimProgram& p) {
  ASSERT_TRUE(p.RunUntil([&] { return p.View.UpdateEnabled; }));
  p.View.ClickUpdate();
  ASSERT_TRUE(UpdateRunning(p.S));
}

TEST(SleepInhibitorTest, HeldFromTheUpdatesStartToEveryEndOfIt) {
  const struct {
    const char* end;
    std::function<void(SimProgram&)> during_update;
    bool completes;
  } cases[] = {
      {"completed", [](SimProgram&) {}, true},
      {"stopped by a wrong checksum", [](SimProgram& p) { p.Instrument.WrongChecksumAtBlock(5); },
       false},
      {"instrument lost", [](SimProgram& p) { p.Instrument.UnplugAtBlock(5); }, false},
      {"window closed", [](SimProgram& p) { FormClose(p.S); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    RecordedCalls system;
    SleepInhibitor guard(system.Seam());
    SimProgram p;
    p.S.UpdateEvents = &guard;
    ASSERT_TRUE(p.RunUntil([&] { return p.View.UpdateEnabled; }));
    EXPECT_TRUE(system.calls.empty()) << "polling alone keeps nothing awake";

    StartUpdate(p);
    EXPECT_EQ(system.calls, std::vector<EXECUTION_STATE>{kAwake});
    EXPECT_TRUE(guard.Held());
    c.during_update(p);
    ASSERT_TRUE(p.RunUntil([&] { return !UpdateRunning(p.S); }));
    EXPECT_EQ(p.Instrument.UpdateCompleted(), c.completes);
    EXPECT_EQ(system.calls, (std::vector<EXECUTION_STATE>{kAwake, ES_CONTINUOUS}));
    EXPECT_FALSE(guard.Held());
  }
}

TEST(SleepInhibitorTest, EachUpdateTakesItAgainAndAnEndedOneLeavesNothingBehind) {
  RecordedCalls system;
  SimProgram p;
  {
    SleepInhibitor guard(system.Seam());
    p.S.UpdateEvents = &guard;
    ASSERT_TRUE(p.RunUpdate());
    StartUpdate(p);
    EXPECT_EQ(system.calls, (std::vector<EXECUTION_STATE>{kAwake, ES_CONTINUOUS, kAwake}));
    // The program goes with the update still running: the guard gives it back as it goes.
    p.S.UpdateEvents = nullptr;
  }
  EXPECT_EQ(system.calls,
            (std::vector<EXECUTION_STATE>{kAwake, ES_CONTINUOUS, kAwake, ES_CONTINUOUS}));
}

TEST(SleepInhibitorTest, ARefusalIsNotGivenBack) {
  RecordedCalls system;
  system.refuse = true;
  SleepInhibitor guard(system.Seam());
  SimProgram p;
  p.S.UpdateEvents = &guard;
  ASSERT_TRUE(p.RunUpdate());
  EXPECT_TRUE(p.Instrument.UpdateCompleted());
  EXPECT_EQ(system.calls, std::vector<EXECUTION_STATE>{kAwake});
}

// The system's own answer: each call returns the thread's state before it, so a call that
// sets what should be there already reads it.
TEST(SleepInhibitorTest, TheSystemHoldsTheStateForExactlyAsLongAsTheUpdate) {
  SetThreadExecutionState(ES_CONTINUOUS);
  SleepInhibitor guard;
  SimProgram p;
  p.S.UpdateEvents = &guard;
  StartUpdate(p);
  ASSERT_TRUE(guard.Held());
  EXPECT_EQ(SetThreadExecutionState(kAwake), kAwake);
  FormClose(p.S);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
}

}  // namespace
}  // namespace kr29::testing
