#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace kr29 {

// At most so many instruments written at once: a slot enters before its press and leaves at
// its update's end; one that finds every place taken waits in line and is called when its
// turn comes. Safe across threads.
class WriteQueue {
 public:
  explicit WriteQueue(int places) : places_(places) {}

  // True when the slot may write now; otherwise `turn` runs (on the leaving slot's thread)
  // once a place is free for it.
  bool Enter(std::function<void()> turn);
  void Leave();

 private:
  std::mutex mutex_;
  int places_;
  int writing_ = 0;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace kr29
