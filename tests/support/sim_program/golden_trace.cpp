/*
 * Renders each record of a trace as text and compares it with the matching line of a stored file,
 * stopping at the first difference; an environment switch writes the file instead.
 */
#include "tests/support/sim_program/golden_trace.h"

#include <cstdlib>
#include <fstream>

namespace kr29::testing {

std::string CompareWithGolden(const std::vector<TransferRecord>& trace, const std::string& path) {
  const char* write = std::getenv("KR29_WRITE_GOLDEN");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream out(path, std::ios::trunc);
    WriteTraceJsonLines(out, trace);
    // A failed open leaves the stream failed, so it is reported here too.
    return out ? "" : "cannot write " + path;
  }
  std::ifstream in(path);
  if (!in) {
    return "no golden trace at " + path;
  }
  std::string expected;
  std::size_t line = 0;
  for (; line < trace.size(); ++line) {
    if (!std::getline(in, expected)) {
      return path + ": the trace has more than its " + std::to_string(line) +
             " lines; next: " + TraceLine(trace[line]);
    }
    const std::string actual = TraceLine(trace[line]);
    if (actual != expected) {
      return path + ":" + std::to_string(line + 1) + ": expected " + expected + "\n   but got " +
             actual;
    }
  }
  // Every record matched by now. With 3 records against 4 lines, the fourth line is reported as
  // missing.
  if (std::getline(in, expected)) {
    return path + ": the trace ends after " + std::to_string(line) + " lines; missing: " + expected;
  }
  return "";
}

}  // namespace kr29::testing
