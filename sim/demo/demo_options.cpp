/*
 * Turns the demo's command line into a DemoOptions, starting from the defaults and changing a
 * field for each option met. The loop stops at the first error, and the caller then gets nothing
 * rather than half-filled options. A repeated option simply overwrites its earlier value.
 */
#include "sim/demo/demo_options.h"

#include <charconv>

namespace kr29 {

namespace {

// The whole number, 0 or more, after the option at `i`, which moves past it.
std::optional<int> WholeNumberAfter(const std::vector<std::string>& args, std::size_t& i) {
  const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
  int number = -1;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The whole text must be a number that fits an int: "12x" stops short of the end, "-5" is
  // negative, and a missing value is empty. On failure `i` stays on the option.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < 0) {
    return std::nullopt;
  }
  ++i;
  return number;
}

}  // namespace

std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  DemoOptions options;
  error.clear();
  for (std::size_t i = 1; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    // The options shared by both programs are tried before the demo's own.
    if (TakeProgramOption(args, i, options, error)) {
      continue;
    } else if (arg == "--press-update") {
      options.PressUpdate = true;
    } else if (arg == "--exit-when-done") {
      options.ExitWhenDone = true;
    } else if (arg == "--no-sim-window") {
      options.SimWindow = false;
    } else if (arg == "--latency-us") {
      const auto us = WholeNumberAfter(args, i);
      if (!us) {
        error = "--latency-us needs a whole number of microseconds, 0 or more";
      }
      // The fallback never reaches the caller: `error` is set by then, so the options are dropped
      // below.
      options.LatencyMicroseconds = us.value_or(-1);
    } else if (arg == "--timer-floor-ms") {
      const auto ms = WholeNumberAfter(args, i);
      if (!ms) {
        error = "--timer-floor-ms needs a whole number of milliseconds, 0 or more";
      }
      options.TimerFloorMs = ms.value_or(kTimerFloorMs);
    } else if (arg == "--exit-after-blocks") {
      const auto blocks = WholeNumberAfter(args, i);
      if (!blocks) {
        error = "--exit-after-blocks needs a whole number of blocks, 0 or more";
      }
      options.ExitAfterBlocks = blocks.value_or(-1);
    } else {
      error = "unknown option " + arg;
    }
  }
  if (!error.empty()) {
    return std::nullopt;
  }
  return options;
}

}  // namespace kr29
