#include "bench/write_queue.h"

#include <utility>

namespace kr29 {

bool WriteQueue::Enter(std::function<void()> turn) {
  const std::lock_guard lock(mutex_);
  if (writing_ < places_) {
    ++writing_;
    return true;
  }
  waiting_.push_back(std::move(turn));
  return false;
}

void WriteQueue::Leave() {
  std::function<void()> next;
  {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      --writing_;
      return;
    }
    // The place goes straight to the next in line.
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  next();
}

}  // namespace kr29
