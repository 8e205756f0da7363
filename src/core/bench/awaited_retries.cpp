/*
 * Keeps, under one mutex, the serials already offered and the retries waiting for their
 * instrument. Await adds a retry and Take removes the first one with the serial; age removes none,
 * as AnyAwaited only compares it.
 */
#include "bench/awaited_retries.h"

#include <algorithm>
#include <utility>

namespace kr29 {

bool AwaitedRetries::FirstOffer(const Text& serial) {
  const std::lock_guard lock(mutex_);
  return offered_.insert(serial).second;
}

void AwaitedRetries::Await(AwaitedRetry retry) {
  const std::lock_guard lock(mutex_);
  awaited_.push_back(std::move(retry));
}

std::optional<AwaitedRetry> AwaitedRetries::Take(const Text& serial) {
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(awaited_.begin(), awaited_.end(),
                               [&serial](const AwaitedRetry& r) { return r.Serial == serial; });
  if (it == awaited_.end()) {
    return std::nullopt;
  }
  // Moved out before the erase, which destroys the element.
  AwaitedRetry taken = std::move(*it);
  awaited_.erase(it);
  return taken;
}

bool AwaitedRetries::AnyAwaited(std::int64_t now_us, std::int64_t wait_us) const {
  const std::lock_guard lock(mutex_);
  // A stop exactly wait_us ago still counts.
  return std::any_of(awaited_.begin(), awaited_.end(),
                     [&](const AwaitedRetry& r) { return now_us - r.StoppedUs <= wait_us; });
}

}  // namespace kr29
