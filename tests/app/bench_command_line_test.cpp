// The bench's command line: the wait for instruments to come and the folder for traces.
#include <gtest/gtest.h>

#include "app/bench_options.h"

namespace kr29::testing {
namespace {

TEST(BenchCommandLine, TheWaitIsInWholeSecondsAndTheTraceNeedsAFolder) {
  struct Case {
    std::vector<std::string> args;
    std::int64_t wait_us;  // -1: refused
    std::string trace_dir;
  };
  // Seconds come out as microseconds: "10" gives 10 * 1'000'000 = 10'000'000, and no --wait at all
  // gives 3 seconds. Zero is accepted; a negative, fractional or absent value is refused.
  const std::vector<Case> cases = {
      {{}, 3'000'000, ""},
      {{"--wait", "0"}, 0, ""},
      {{"--wait", "10", "--trace", "/tmp/t"}, 10'000'000, "/tmp/t"},
      {{"--wait", "-1"}, -1, ""},
      {{"--wait", "1.5"}, -1, ""},
      {{"--wait"}, -1, ""},
      {{"--trace"}, -1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"kr29-bench"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    const std::optional<BenchCommandLine> line = ParseBenchCommandLine(args, false, error);
    const std::string name = ::testing::PrintToString(c.args);
    if (c.wait_us < 0) {
      // A refusal must both return nothing and say why; there is no parsed line to compare, so the
      // loop moves on.
      EXPECT_FALSE(line) << name;
      EXPECT_FALSE(error.empty()) << name;
      continue;
    }
    // Asserted, not expected: the checks below dereference the line, which must not happen when it
    // is empty.
    ASSERT_TRUE(line) << name << ": " << error;
    EXPECT_EQ(line->Bench.WaitMicroseconds, c.wait_us) << name;
    EXPECT_EQ(line->TraceDir, c.trace_dir) << name;
  }
}

}  // namespace
}  // namespace kr29::testing
