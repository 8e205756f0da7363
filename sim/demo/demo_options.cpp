#include "sim/demo/demo_options.h"

#include <charconv>

namespace kr29 {

namespace {

// The whole number, 0 or more, after the option at `i`, which moves past it.
std::optional<int> WholeNumberAfter(const std::vector<std::string>& args, std::size_t& i) {
  const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
  int number = -1;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < 0) {
    return std::nullopt;
  }
  ++i;
  return number;
}

}  // namespace

std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::vector<std::string>& rest, std::string& error) {
  DemoOptions options;
  rest.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool last = i + 1 == args.size();
    if (i == 0) {
      rest.push_back(arg);
    } else if (arg == "--press-update") {
      options.PressUpdate = true;
    } else if (arg == "--exit-when-done") {
      options.ExitWhenDone = true;
    } else if (arg == "--no-sim-window") {
      options.SimWindow = false;
    } else if (arg == "--trace") {
      if (last || args[i + 1].empty()) {
        error = "--trace needs a file name";
        return std::nullopt;
      }
      options.TraceFile = args[++i];
    } else if (arg == "--latency-us") {
      const auto us = WholeNumberAfter(args, i);
      if (!us) {
        error = "--latency-us needs a whole number of microseconds, 0 or more";
        return std::nullopt;
      }
      options.LatencyMicroseconds = *us;
    } else if (arg == "--timer-floor-ms") {
      const auto ms = WholeNumberAfter(args, i);
      if (!ms) {
        error = "--timer-floor-ms needs a whole number of milliseconds, 0 or more";
        return std::nullopt;
      }
      options.TimerFloorMs = *ms;
    } else if (arg == "--exit-after-blocks") {
      const auto blocks = WholeNumberAfter(args, i);
      if (!blocks) {
        error = "--exit-after-blocks needs a whole number of blocks, 0 or more";
        return std::nullopt;
      }
      options.ExitAfterBlocks = *blocks;
    } else if (arg == "--help" || arg == "-h") {
      error.clear();
      return std::nullopt;
    } else {
      rest.push_back(arg);
    }
  }
  return options;
}

}  // namespace kr29
