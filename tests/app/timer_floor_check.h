#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/program_timer.h"

namespace kr29::testing {

// The system's floor on a shell's event loop: a 1 ms timer ticks no sooner than 10 ms after it
// was started, also when its handler restarts it, as the block timer does. Only the lower
// bound holds whatever the machine's load. `run_until` runs the loop until its condition holds.
inline void ExpectTheFloorHolds(
    const std::function<bool(const std::function<bool()>&)>& run_until) {
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::duration> waits;
  Clock::time_point started;
  std::unique_ptr<ProgramTimer> timer;
  timer = std::make_unique<ProgramTimer>(1, [&] {
    waits.push_back(Clock::now() - started);
    timer->SetEnabled(false);
    started = Clock::now();
    timer->SetEnabled(true);
  });
  EXPECT_EQ(timer->IntervalMs(), kTimerFloorMs);
  started = Clock::now();
  timer->SetEnabled(true);
  ASSERT_TRUE(run_until([&] { return waits.size() >= 5; }));
  for (const Clock::duration wait : waits) {
    EXPECT_GE(wait, std::chrono::milliseconds(kTimerFloorMs));
  }
}

}  // namespace kr29::testing
