/*
 * Reads the bench's arguments in one pass from left to right into a BenchCommandLine, then checks
 * what depends on several options together. An option that takes a value moves the loop's index
 * past it, so the value is not read as an option in turn. The first bad argument ends the parse
 * with a message in error. The demo's options match only when demo is set; otherwise they are
 * reported as unknown.
 */
#include "app/bench_options.h"

#include <charconv>

#include "app/command_line.h"

namespace kr29 {

namespace {

// Takes the text only if all of it is a whole number that fits an int and is at least least; "5s"
// and an empty text give nothing.
std::optional<int> Number(const std::string& text, int least) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least) {
    return std::nullopt;
  }
  return value;
}

Text FromAscii(const std::string& text) {
  return Text(text.begin(), text.end());
}

}  // namespace

std::optional<BenchCommandLine> ParseBenchCommandLine(const std::vector<std::string>& args,
                                                      bool demo, std::string& error) {
  BenchCommandLine line;
  // Starts at 1 because args[0] is the program's name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : std::string();
    // Reads the option's value and steps past it; on failure it sets error and leaves both into
    // and i alone, and the caller returns at once.
    auto number = [&](int least, int& into) {
      const auto parsed = has_value ? Number(value, least) : std::nullopt;
      if (!parsed) {
        error = arg + " needs a whole number, " + std::to_string(least) + " or more";
        return false;
      }
      into = *parsed;
      ++i;
      return true;
    };
    if (arg == "--yes") {
      line.Yes = true;
    } else if (arg == "--json" || arg == "--plain") {
      const BenchOutput output = arg == "--json" ? BenchOutput::Json : BenchOutput::Plain;
      // Repeating the same option is accepted; only the other one after it is refused.
      if (line.Output != BenchOutput::Automatic && line.Output != output) {
        error = "--json and --plain exclude each other";
        return std::nullopt;
      }
      line.Output = output;
    } else if (arg == "--skip-current") {
      line.Bench.Policy.SkipCurrent = true;
    } else if (arg == "--watch") {
      line.Bench.Policy.Watch = true;
    } else if (arg == "--list") {
      line.List = true;
      line.Bench.Policy.ListOnly = true;
    } else if (arg == "--journal") {
      ProgramOptions journal;
      // Failure shows only as a text in error, which this function never clears itself, so callers
      // should pass it in empty.
      TakeProgramOption(args, i, journal, error);
      if (!error.empty()) {
        return std::nullopt;
      }
      line.Journal = true;
      line.Listing = journal.Listing;
    } else if (arg == "--help") {
      line.Help = true;
    } else if (arg == "--version") {
      line.Version = true;
    } else if ((arg == "--port" || arg == "--serial") && has_value) {
      if (arg == "--port") {
        line.Bench.Ports.push_back(value);
      } else {
        line.Bench.Policy.Serials.push_back(FromAscii(value));
      }
      ++i;
    } else if (arg == "--low-battery" && (value == "skip" || value == "write")) {
      // A missing value is an empty string here, matches neither word and falls through to the
      // error at the end of the chain.
      line.Bench.Policy.LowBatteryWrite = value == "write";
      ++i;
    } else if (arg == "--retries") {
      if (!number(0, line.Bench.Policy.Retries)) {
        return std::nullopt;
      }
    } else if (arg == "--max") {
      if (!number(1, line.Bench.MaxWriting)) {
        return std::nullopt;
      }
    } else if (arg == "--wait") {
      int seconds = 0;
      if (!number(0, seconds)) {
        return std::nullopt;
      }
      // Widened before multiplying: 3600 seconds make 3,600,000,000 microseconds, more than a
      // 32-bit int holds.
      line.Bench.WaitMicroseconds = std::int64_t{seconds} * 1'000'000;
    } else if (arg == "--trace" && has_value) {
      line.TraceDir = value;
      ++i;
    } else if (demo && arg == "--sim") {
      if (!number(1, line.Simulated)) {
        return std::nullopt;
      }
    } else if (demo && arg == "--latency-us") {
      if (!number(0, line.LatencyMicroseconds)) {
        return std::nullopt;
      }
    } else if (demo && arg == "--timer-floor-ms") {
      if (!number(0, line.TimerFloorMs)) {
        return std::nullopt;
      }
    } else if (demo && arg == "--shared-link-us") {
      if (!number(1, line.SharedLinkMicroseconds)) {
        return std::nullopt;
      }
    } else if (demo && arg == "--sim-fault" && has_value) {
      line.SimFaults.push_back(value);
      ++i;
    } else {
      // Also reached by a known option whose value is missing, such as a final --port.
      error = "unknown option or missing value: " + arg;
      return std::nullopt;
    }
  }
  // Each simulated instrument is a thread and its own flash: a bench's worth, not a city's.
  if (line.Simulated > kMostSimulated) {
    error = "--sim takes at most " + std::to_string(kMostSimulated) + " instruments";
    return std::nullopt;
  }
  // Checked after the loop, since --sim may come anywhere on the line; help, version and the
  // journal need no instruments.
  if (demo && line.Simulated == 0 && !line.Help && !line.Version && !line.Journal) {
    error = "--sim N is needed: the number of simulated instruments";
    return std::nullopt;
  }
  if (line.LatencyMicroseconds > 0 && line.SharedLinkMicroseconds > 0) {
    error = "--latency-us and --shared-link-us: one or the other";
    return std::nullopt;
  }
  return line;
}

}  // namespace kr29
