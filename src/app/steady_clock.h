#pragma once

#include <cstdint>

#include "ports/clock.h"

namespace kr29 {

// Real time: the pauses block the calling thread.
class SteadyClock : public Clock {
 public:
  void Sleep(int milliseconds) override;
  std::int64_t NowMicroseconds() override;
};

}  // namespace kr29
