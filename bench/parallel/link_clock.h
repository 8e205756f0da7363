#pragma once

#include <cstdint>
#include <mutex>

#include "app/steady_clock.h"
#include "ports/clock.h"

namespace kr29::bench {

// The simulated instruments' link: each of their milliseconds of latency lasts a chosen
// number of microseconds, slept without a spin so that the process's CPU is the bench's
// own. Given a lock, every transfer of every instrument holds it, as hidraw before 5.17
// holds one mutex for every transfer to any device.
class LinkClock : public Clock {
 public:
  LinkClock(int microseconds_per_millisecond, std::mutex* shared_link)
      : scale_(microseconds_per_millisecond), shared_link_(shared_link) {}
  void Sleep(int milliseconds) override;
  std::int64_t NowMicroseconds() override { return real_.NowMicroseconds(); }

 private:
  int scale_;
  std::mutex* shared_link_;
  SteadyClock real_;
};

}  // namespace kr29::bench
