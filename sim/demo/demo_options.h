#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "ports/view.h"

namespace kr29 {

// How a scripted run drives the demo, beside the options both programs take (the trace,
// written by the simulator here).
struct DemoOptions : ProgramOptions {
  bool PressUpdate = false;
  bool ExitWhenDone = false;
  int LatencyMicroseconds = 1000;
  bool SimWindow = true;
  // The window timers' floor. Only fast scripted runs lower it: below 10 ms it is not the
  // instrument's pace.
  int TimerFloorMs = kTimerFloorMs;
  int ExitAfterBlocks = -1;  // ends the program, with 0, once this many blocks are written
};

// Reads the demo's command line, args[0] being the program. Nothing, with `error` set, for
// an unknown or malformed option.
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::string& error);

inline constexpr const char* kDemoUsage =
    "usage: kr29-flasher-demo [--trace FILE] [--press-update] [--exit-when-done]\n"
    "                         [--latency-us N] [--no-sim-window] [--exit-after-blocks N]\n"
    "                         [--timer-floor-ms N]\n"
    "       kr29-flasher-demo --version | --help | --journal [SERIAL] [--last N] [--csv]\n"
    "The tool's window on a simulated KR-29 instrument: no hardware needed.\n"
    "  --trace FILE      write every feature-report transfer to FILE (JSON Lines)\n"
    "  --press-update    press the Update button as soon as it is enabled\n"
    "  --exit-when-done  exit 0 after a completed update, 1 after any other end\n"
    "                    (a stop, or the window closed before the success)\n"
    "  --latency-us N    the instrument's delay per transfer (default 1000)\n"
    "  --no-sim-window   leave the simulator's window closed\n"
    "  --exit-after-blocks N  exit 0 once N blocks of an update are written\n"
    "  --timer-floor-ms N     lower the window timers' 10 ms floor, for fast scripted runs\n"
    "                         only: below 10 ms this is NOT the instrument's pace\n"
    "  --version         print the program's version, and the embedded firmware\n"
    "                    image's version and SHA-256\n"
    "  --help            print this help\n"
    "  --journal         print the demo's update journal's last 20 records (or N, or\n"
    "                    those of the instrument SERIAL) as a table; with --csv, one\n"
    "                    row per update for a spreadsheet\n";

}  // namespace kr29
