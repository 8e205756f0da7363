#pragma once

#include <functional>
#include <mutex>

#include "state/update_session.h"

namespace kr29 {

// The program's one update listener (its sleep guard) for several slots that write at once:
// told that an update began when the first slot begins writing, and that it ended when the
// last one ends, with that one's result. Slots tell it from their own threads; `post` runs the
// listener's calls, in order, on the thread that owns it.
class WritingCount {
 public:
  WritingCount(UpdateListener& program, std::function<void(std::function<void()>)> post)
      : program_(program), post_(std::move(post)) {}

  void Began() {
    const std::lock_guard lock(mutex_);
    if (writing_++ == 0) {
      post_([this] { program_.UpdateBegan(); });
    }
  }
  void Ended(const Text& result) {
    const std::lock_guard lock(mutex_);
    if (--writing_ == 0) {
      post_([this, result] { program_.UpdateEnded(result); });
    }
  }

 private:
  UpdateListener& program_;
  std::function<void(std::function<void()>)> post_;
  std::mutex mutex_;
  int writing_ = 0;
};

}  // namespace kr29
