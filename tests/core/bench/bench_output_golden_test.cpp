// What the bench prints for one fixed run, in each of its styles, held against the text kept
// beside the tests, so that any change in the output shows. KR29_WRITE_GOLDEN=1 rewrites the
// files after an intended change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "app/board_frames.h"
#include "tests/core/bench/virtual_bench.h"

namespace kr29::testing {
namespace {

constexpr std::int64_t kFrameEveryUs = 5'000'000;
constexpr int kWidth = 120;  // wide enough for every column

// The local time of a run that began at 22:49:50, `us` into it.
std::string Stamp(std::int64_t us) {
  const std::int64_t seconds = 22 * 3600 + 49 * 60 + 50 + us / 1'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-21T%02lld:%02lld:%02lld+03:00",
                static_cast<long long>(seconds / 3600 % 24),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// Three instruments, the second stopped by a wrong checksum at block 10: every style's frames
// at a fixed pace of virtual time, and its end.
std::map<BoardStyle, std::string> PrintedRun() {
  BenchOptions options;
  options.Policy.Retries = 0;  // the fault's own end shows
  VirtualBench bench(options);
  SimulatedInstrument& first = bench.AddInstrument();
  bench.AddInstrument().WrongChecksumAtBlock(10);
  bench.AddInstrument();
  std::map<BoardStyle, BoardFrames> frames;
  std::map<BoardStyle, std::string> printed;
  for (const BoardStyle style : {BoardStyle::Live, BoardStyle::Plain, BoardStyle::Json}) {
    frames.emplace(style, style);
    printed[style] = frames.at(style).First();
  }
  const auto frame = [&] {
    const std::deque<BenchEvent> events = bench.Board.TakeEvents();
    const std::vector<BenchRow> rows = bench.Rows();
    const std::string now = Stamp(bench.ClockOf(first).Now());
    for (auto& [style, style_frames] : frames) {
      printed[style] += style_frames.Next({}, events, rows, now, kWidth);
    }
  };
  std::int64_t next_frame_us = 0;
  EXPECT_TRUE(bench.RunUntil([&] {
    if (bench.ClockOf(first).Now() >= next_frame_us) {
      next_frame_us += kFrameEveryUs;
      frame();
    }
    return bench.Supervisor().AllEnded();
  }));
  frame();
  const BenchSummary summary = Summarize(bench.Rows());
  for (auto& [style, style_frames] : frames) {
    printed[style] += style_frames.Last(summary, Stamp(bench.ClockOf(first).Now()));
  }
  return printed;
}

std::string Golden(const std::string& name, const std::string& printed) {
  const std::string path = KR29_BENCH_GOLDEN_DIR "/" + name;
  const char* write = std::getenv("KR29_WRITE_GOLDEN");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << printed;
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "no golden file at " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BenchOutput, EveryStyleOfAFixedRunPrintsAsItsGoldenFile) {
  const std::map<BoardStyle, std::string> printed = PrintedRun();
  EXPECT_EQ(printed.at(BoardStyle::Live), Golden("terminal.txt", printed.at(BoardStyle::Live)));
  EXPECT_EQ(printed.at(BoardStyle::Plain), Golden("plain.txt", printed.at(BoardStyle::Plain)));
  EXPECT_EQ(printed.at(BoardStyle::Json), Golden("json.jsonl", printed.at(BoardStyle::Json)));
}

}  // namespace
}  // namespace kr29::testing
