/*
 * Scales each latency to microseconds and sleeps it, holding the shared lock throughout if given
 * one, so that sharers take turns.
 */
#include "link_clock.h"

#include <chrono>
#include <thread>

namespace kr29::bench {

void LinkClock::Sleep(int milliseconds) {
  const auto length = std::chrono::microseconds(std::int64_t{milliseconds} * scale_);
  if (shared_link_ == nullptr) {
    std::this_thread::sleep_for(length);
    return;
  }
  const std::lock_guard turn(*shared_link_);
  std::this_thread::sleep_for(length);
}

}  // namespace kr29::bench
