#include "sim/demo/demo_clocks.h"

#include <chrono>
#include <thread>

namespace kr29 {

void LatencyClock::Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t{milliseconds} * scale_));
}

}  // namespace kr29
