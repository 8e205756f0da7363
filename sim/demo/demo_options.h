#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kr29 {

// How a scripted run drives the demo. The product itself takes no options.
struct DemoOptions {
  std::string TraceFile;  // the simulator's JSON Lines trace; empty: none
  bool PressUpdate = false;
  bool ExitWhenDone = false;
  int LatencyMicroseconds = 1000;
  bool SimWindow = true;
};

// Reads the demo's own options; every other argument is left for the toolkit in `rest`
// (the program name first). Nothing, with `error` set, for a malformed option.
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::vector<std::string>& rest, std::string& error);

inline constexpr const char* kDemoUsage =
    "usage: kr29-flasher-demo [--trace FILE] [--press-update] [--exit-when-done]\n"
    "                         [--latency-us N] [--no-sim-window]\n";

}  // namespace kr29
