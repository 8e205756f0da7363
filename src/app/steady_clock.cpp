/*
 * Implements the program's clock on the standard steady clock, which a change of the system time
 * does not move.
 */
#include "app/steady_clock.h"

#include <chrono>
#include <thread>

namespace kr29 {

void SteadyClock::Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Counts from an unspecified epoch: only differences between readings mean anything.
std::int64_t SteadyClock::NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kr29
