#include "sim/demo/demo_clocks.h"

#include <chrono>
#include <thread>

namespace kr29 {

namespace {

// A sleep ends late by the system's wake-up latency, which on a loaded or virtual machine
// is often hundreds of microseconds and sometimes milliseconds: an exact ending sleeps all
// but this much and spins the rest, so that a transfer takes the latency it was given.
constexpr auto kSpunTail = std::chrono::microseconds(250);

}  // namespace

void LatencyClock::Sleep(int milliseconds) {
  if (shared_link_ == nullptr) {
    Wait(milliseconds);
    return;
  }
  const std::lock_guard turn(*shared_link_);
  Wait(milliseconds);
}

void LatencyClock::Wait(int milliseconds) const {
  const auto length = std::chrono::microseconds(std::int64_t{milliseconds} * scale_);
  if (ending_ == Ending::Slept) {
    std::this_thread::sleep_for(length);
    return;
  }
  const auto due = std::chrono::steady_clock::now() + length;
  std::this_thread::sleep_until(due - kSpunTail);
  while (std::chrono::steady_clock::now() < due) {
  }
}

}  // namespace kr29
