#pragma once

#include <cstdint>

namespace kr29 {

// Time as the device layer sees it. The pauses between transfers block the caller.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(int milliseconds) = 0;
  virtual std::int64_t NowMicroseconds() = 0;
};

}  // namespace kr29
