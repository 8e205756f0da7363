#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/view.h"

namespace kr29 {

// How a scripted run drives the demo. The product itself takes no options.
struct DemoOptions {
  std::string TraceFile;  // the simulator's JSON Lines trace; empty: none
  bool PressUpdate = false;
  bool ExitWhenDone = false;
  int LatencyMicroseconds = 1000;
  bool SimWindow = true;
  // The window timers' floor. Only fast scripted runs lower it: below 10 ms it is not the
  // instrument's pace.
  int TimerFloorMs = kTimerFloorMs;
  int ExitAfterBlocks = -1;  // ends the program, with 0, once this many blocks are written
};

// Reads the demo's own options; every other argument is left for the toolkit in `rest`
// (the program name first). Nothing, with `error` set, for a malformed option.
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::vector<std::string>& rest, std::string& error);

inline constexpr const char* kDemoUsage =
    "usage: kr29-flasher-demo [--trace FILE] [--press-update] [--exit-when-done]\n"
    "                         [--latency-us N] [--no-sim-window] [--exit-after-blocks N]\n"
    "                         [--timer-floor-ms N]\n"
    "  --timer-floor-ms N  lowers the window timers' 10 ms floor, for fast scripted runs\n"
    "                      only: below 10 ms this is NOT the instrument's pace\n";

}  // namespace kr29
