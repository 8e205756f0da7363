#include "sim/demo/demo_options.h"

#include <charconv>

namespace kr29 {

std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  DemoOptions options;
  error.clear();
  for (std::size_t i = 1; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    const bool last = i + 1 == args.size();
    if (TakeProgramOption(args, i, options, error)) {
      continue;
    } else if (arg == "--press-update") {
      options.PressUpdate = true;
    } else if (arg == "--exit-when-done") {
      options.ExitWhenDone = true;
    } else if (arg == "--no-sim-window") {
      options.SimWindow = false;
    } else if (arg == "--latency-us") {
      const std::string value = last ? std::string() : args[i + 1];
      int us = -1;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || us < 0) {
        error = "--latency-us needs a whole number of microseconds, 0 or more";
      }
      options.LatencyMicroseconds = us;
      ++i;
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
