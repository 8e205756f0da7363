#pragma once

#include "state/update_session.h"

namespace kr29 {

// While an update runs, asks the system for its finest timer resolution (1 ms), so that the
// block timer ticks at the 10 ms floor the instrument has always seen rather than at the
// default 15.6 ms granularity; gives it back at every end of the update.
class FinestTimerResolution : public UpdateListener {
 public:
  FinestTimerResolution() = default;
  ~FinestTimerResolution() override;
  FinestTimerResolution(const FinestTimerResolution&) = delete;
  FinestTimerResolution& operator=(const FinestTimerResolution&) = delete;

  void UpdateBegan() override;
  void UpdateEnded(const Text& result) override;
  bool Held() const { return held_; }

 private:
  void Release();
  bool held_ = false;
};

}  // namespace kr29
