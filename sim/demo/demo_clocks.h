#pragma once

#include <cstdint>

#include "app/steady_clock.h"
#include "ports/clock.h"

namespace kr29 {

// The simulated instrument counts its per-transfer latency in whole milliseconds of the
// clock it is given. This clock stretches each of those to a chosen number of
// microseconds, so that a latency below or between milliseconds can be simulated; its
// time reads like real time.
class LatencyClock : public Clock {
 public:
  explicit LatencyClock(int microseconds_per_millisecond) : scale_(microseconds_per_millisecond) {}
  void Sleep(int milliseconds) override;
  std::int64_t NowMicroseconds() override { return real_.NowMicroseconds(); }

 private:
  int scale_;
  SteadyClock real_;
};

}  // namespace kr29
