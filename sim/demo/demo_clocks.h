#pragma once

#include <cstdint>
#include <mutex>

#include "app/steady_clock.h"
#include "ports/clock.h"

namespace kr29 {

// The simulated instruments' link. The simulated instrument counts its per-transfer latency
// in whole milliseconds of the clock it is given; this clock stretches each of those to a
// chosen number of microseconds, so that a latency below or between milliseconds can be
// simulated. Its time reads like real time. Given a lock, every transfer of every instrument
// on the clock holds it, as hidraw before 5.17 holds one mutex for every transfer to any
// device.
class LatencyClock : public Clock {
 public:
  // How a transfer's latency ends: spun to the microsecond, so that one instrument's pace is
  // measured true, or slept through, so that the CPU of a process with many instruments is
  // the program's own.
  enum class Ending { Exact, Slept };

  explicit LatencyClock(int microseconds_per_millisecond, Ending ending = Ending::Exact,
                        std::mutex* shared_link = nullptr)
      : scale_(microseconds_per_millisecond), ending_(ending), shared_link_(shared_link) {}
  void Sleep(int milliseconds) override;
  std::int64_t NowMicroseconds() override { return real_.NowMicroseconds(); }

 private:
  void Wait(int milliseconds) const;

  int scale_;
  Ending ending_;
  std::mutex* shared_link_;
  SteadyClock real_;
};

}  // namespace kr29
