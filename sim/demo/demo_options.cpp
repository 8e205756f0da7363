#include "sim/demo/demo_options.h"

#include <charconv>

namespace kr29 {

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
      const std::string value = last ? std::string() : args[i + 1];
      int us = -1;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || us < 0) {
        error = "--latency-us needs a whole number of microseconds, 0 or more";
        return std::nullopt;
      }
      options.LatencyMicroseconds = us;
      ++i;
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
