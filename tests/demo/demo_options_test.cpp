#include "sim/demo/demo_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using kr29::DemoOptions;
using kr29::ParseDemoOptions;
using ::testing::ElementsAre;

TEST(DemoOptions, DefaultsWithoutArguments) {
  std::vector<std::string> rest;
  std::string error;
  const auto options = ParseDemoOptions({"demo"}, rest, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->LatencyMicroseconds, 1000);
  EXPECT_TRUE(options->SimWindow);
  EXPECT_FALSE(options->PressUpdate);
  EXPECT_FALSE(options->ExitWhenDone);
  EXPECT_TRUE(options->TraceFile.empty());
  EXPECT_EQ(options->TimerFloorMs, 10);
  EXPECT_EQ(options->ExitAfterBlocks, -1);
  EXPECT_THAT(rest, ElementsAre("demo"));
}

TEST(DemoOptions, TakesItsOwnAndLeavesTheRestForTheToolkit) {
  std::vector<std::string> rest;
  std::string error;
  const auto options =
      ParseDemoOptions({"demo", "-platform", "offscreen", "--press-update", "--trace", "t.jsonl",
                        "--exit-when-done", "--latency-us", "250", "--no-sim-window",
                        "--timer-floor-ms", "0", "--exit-after-blocks", "300"},
                       rest, error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->PressUpdate);
  EXPECT_TRUE(options->ExitWhenDone);
  EXPECT_FALSE(options->SimWindow);
  EXPECT_EQ(options->TraceFile, "t.jsonl");
  EXPECT_EQ(options->LatencyMicroseconds, 250);
  EXPECT_EQ(options->TimerFloorMs, 0);
  EXPECT_EQ(options->ExitAfterBlocks, 300);
  EXPECT_THAT(rest, ElementsAre("demo", "-platform", "offscreen"));
}

TEST(DemoOptions, RefusesMalformedValues) {
  const std::vector<std::vector<std::string>> bad = {
      {"demo", "--trace"},
      {"demo", "--trace", ""},
      {"demo", "--latency-us"},
      {"demo", "--latency-us", "x"},
      {"demo", "--latency-us", "-1"},
      {"demo", "--latency-us", "5ms"},
      {"demo", "--timer-floor-ms"},
      {"demo", "--timer-floor-ms", "-1"},
      {"demo", "--exit-after-blocks", "x"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> rest;
    std::string error;
    EXPECT_FALSE(ParseDemoOptions(args, rest, error)) << args.back();
    EXPECT_FALSE(error.empty()) << args.back();
  }
  std::vector<std::string> rest;
  std::string error = "stale";
  EXPECT_FALSE(ParseDemoOptions({"demo", "--help"}, rest, error));
  EXPECT_TRUE(error.empty());
}

}  // namespace
