#include "sim/demo/demo_clocks.h"

#include <chrono>
#include <thread>

namespace kr29 {

namespace {

// A sleep ends late by the system's wake-up latency, which on a loaded or virtual machine
// is often hundreds of microseconds and sometimes milliseconds: the clock sleeps all but
// this much and spins the rest, so that a transfer takes the latency it was given.
constexpr auto kSpunTail = std::chrono::microseconds(250);

}  // namespace

void LatencyClock::Sleep(int milliseconds) {
  const auto due = std::chrono::steady_clock::now() +
                   std::chrono::microseconds(std::int64_t{milliseconds} * scale_);
  std::this_thread::sleep_until(due - kSpunTail);
  while (std::chrono::steady_clock::now() < due) {
  }
}

}  // namespace kr29
