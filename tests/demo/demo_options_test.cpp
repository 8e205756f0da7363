/*
 * Checks how the demo's command line becomes options: the defaults, a full set of accepted
 * arguments, and the refusals. The parser returns an empty optional on a refusal and puts the
 * reason in the caller's error string. Element 0 of each list is the program name.
 */
#include "sim/demo/demo_options.h"

#include <gtest/gtest.h>

namespace {

using kr29::ParseDemoOptions;

TEST(DemoOptions, DefaultsWithoutArguments) {
  std::string error;
  const auto options = ParseDemoOptions({"demo"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->LatencyMicroseconds, 1000);
  EXPECT_TRUE(options->SimWindow);
  EXPECT_FALSE(options->PressUpdate);
  EXPECT_FALSE(options->ExitWhenDone);
  EXPECT_FALSE(options->Help);
  EXPECT_FALSE(options->Version);
  EXPECT_TRUE(options->TraceFile.empty());
  EXPECT_EQ(options->TimerFloorMs, 10);
  EXPECT_EQ(options->ExitAfterBlocks, -1);
}

TEST(DemoOptions, TakesItsOwnAndThoseOfBothPrograms) {
  std::string error;
  const auto options = ParseDemoOptions(
      {"demo", "--press-update", "--trace", "t.jsonl", "--exit-when-done", "--latency-us", "250",
       "--no-sim-window", "--version", "--timer-floor-ms", "0", "--exit-after-blocks", "300"},
      error);
  // Ends the test on a refusal, because the lines below dereference options.
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->PressUpdate);
  EXPECT_TRUE(options->ExitWhenDone);
  EXPECT_FALSE(options->SimWindow);
  EXPECT_EQ(options->TraceFile, "t.jsonl");
  EXPECT_EQ(options->LatencyMicroseconds, 250);
  EXPECT_EQ(options->TimerFloorMs, 0);
  EXPECT_EQ(options->ExitAfterBlocks, 300);
  EXPECT_TRUE(options->Version);
  EXPECT_TRUE(ParseDemoOptions({"demo", "-h"}, error)->Help);
}

TEST(DemoOptions, RefusesUnknownOptionsAndMalformedValues) {
  // A number must fill its whole argument, so 5ms is refused although it starts with a digit; -1
  // is refused as a latency or timer floor, while a floor of 0 is accepted above.
  const std::vector<std::vector<std::string>> bad = {
      {"demo", "--trace"},
      {"demo", "--trace", ""},
      {"demo", "--latency-us"},
      {"demo", "--latency-us", "x"},
      {"demo", "--latency-us", "-1"},
      {"demo", "--latency-us", "5ms"},
      {"demo", "-platform", "offscreen"},
      {"demo", "--press-update", "extra"},
      {"demo", "--timer-floor-ms"},
      {"demo", "--timer-floor-ms", "-1"},
      {"demo", "--exit-after-blocks", "x"},
  };
  for (const auto& args : bad) {
    // Fresh for each case, so a message from an earlier refusal cannot satisfy the check below.
    std::string error;
    EXPECT_FALSE(ParseDemoOptions(args, error)) << args[1];
    EXPECT_FALSE(error.empty()) << args[1];
  }
}

}  // namespace
