#include "win32/finest_timer_resolution.h"

#include <gtest/gtest.h>

#include "state/update_session.h"

namespace kr29::testing {
namespace {

// The core's update hook drives the hold: taken once at the update's start, given back at
// its end, and never left behind.
TEST(FinestTimerResolutionTest, HeldFromTheUpdatesBeginningToItsEndOnly) {
  HidDevice* const instrument = reinterpret_cast<HidDevice*>(0x1000);  // never dereferenced
  ProgramState S;
  FinestTimerResolution pace;
  S.UpdateEvents = &pace;
  S.CurrentDevice = instrument;

  EXPECT_FALSE(pace.Held());
  BeginUpdate(S);
  EXPECT_TRUE(pace.Held());
  EndUpdate(S, UpdateSucceeded);
  EXPECT_FALSE(pace.Held());
  EndUpdate(S, UpdateSucceeded);  // no update runs: nothing to give back
  EXPECT_FALSE(pace.Held());

  // An update that begins again takes it again.
  BeginUpdate(S);
  EXPECT_TRUE(pace.Held());
  EndUpdate(S, UpdateSucceeded);
  EXPECT_FALSE(pace.Held());
}

TEST(FinestTimerResolutionTest, NoInstrumentNoHold) {
  ProgramState S;
  FinestTimerResolution pace;
  S.UpdateEvents = &pace;
  BeginUpdate(S);
  EXPECT_FALSE(pace.Held());
}

}  // namespace
}  // namespace kr29::testing
