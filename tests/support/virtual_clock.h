#pragma once

#include <cstdint>
#include <vector>

#include "ports/clock.h"

namespace kr29::testing {

// Time that moves only when the program pauses or a test advances it. Every pause is
// recorded, so tests can assert the exact waits.
class VirtualClock : public Clock {
 public:
  void Sleep(int milliseconds) override {
    Pauses.push_back(milliseconds);
    now_us_ += std::int64_t{milliseconds} * 1000;
  }
  std::int64_t NowMicroseconds() override { return now_us_; }
  std::int64_t Now() const { return now_us_; }
  void AdvanceTo(std::int64_t us) {
    if (us > now_us_) {
      now_us_ = us;
    }
  }
  void Advance(std::int64_t us) { now_us_ += us; }

  std::vector<int> Pauses;

 private:
  std::int64_t now_us_ = 0;
};

}  // namespace kr29::testing
