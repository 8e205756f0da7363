#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace kr29 {

// How a scripted run drives the demo, beside the options both programs take (the trace,
// written by the simulator here).
struct DemoOptions : ProgramOptions {
  bool PressUpdate = false;
  bool ExitWhenDone = false;
  int LatencyMicroseconds = 1000;
  bool SimWindow = true;
};

// Reads the demo's command line, args[0] being the program. Nothing, with `error` set, for
// an unknown or malformed option.
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::string& error);

inline constexpr const char* kDemoUsage =
    "usage: kr29-flasher-demo [--trace FILE] [--press-update] [--exit-when-done]\n"
    "                         [--latency-us N] [--no-sim-window]\n"
    "       kr29-flasher-demo --version | --help\n"
    "The tool's window on a simulated KR-29 instrument: no hardware needed.\n"
    "  --trace FILE      write every feature-report transfer to FILE (JSON Lines)\n"
    "  --press-update    press the Update button as soon as it is enabled\n"
    "  --exit-when-done  exit 0 after a completed update, 1 after a stopped one\n"
    "  --latency-us N    the instrument's delay per transfer (default 1000)\n"
    "  --no-sim-window   leave the simulator's window closed\n"
    "  --version         print the program's version and the embedded firmware image's\n"
    "  --help            print this help\n";

}  // namespace kr29
