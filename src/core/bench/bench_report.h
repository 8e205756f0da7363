#pragma once

#include <string>
#include <vector>

#include "bench/row_board.h"

namespace kr29 {

// The bench's counts at the end, and the exit code a script branches on: 0 every instrument
// found written and confirmed, 1 any not, 3 none found.
struct BenchSummary {
  int Found = 0;
  int Writing = 0;
  int Ok = 0;
  int Skipped = 0;
  int Failed = 0;
  int ExitCode = 3;
  // The ports and serial numbers asked for that no instrument answered to.
  std::vector<std::string> Absent;
};
BenchSummary Summarize(const std::vector<BenchRow>& rows);

// The stable English word of a result in the JSON output.
std::string ResultKey(SlotResult result);

// What the bench prints, all in UTF-8 and without a newline. Live rows are cut to
// `width` - 1 characters, so that a terminal never wraps them.
std::string HeaderRow(int width);
// Any line of the live area, cut so.
std::string FitToWidth(std::string line, int width);
std::string LiveRow(const BenchRow& row, int width);
std::string LiveSummary(const BenchSummary& summary, int width);
// One line per event: `time` stamps it, `row` is the event's slot's row as it stands.
std::string PlainLine(const BenchEvent& event, const BenchRow& row, const std::string& time);
std::string PlainSummary(const BenchSummary& summary, const std::string& time);
// A line for each port or serial number asked for and absent, each with its newline.
std::string AbsentLines(const BenchSummary& summary, const std::string& time);
std::string JsonLine(const BenchEvent& event, const BenchRow& row, const std::string& time);
std::string JsonSummary(const BenchSummary& summary);
// One instrument of a listing: the `found` event's keys, null where the poll read nothing, and
// the result `busy` when another program holds it.
std::string JsonListed(const BenchRow& row);
// A line of the program's own (a question, a notice).
std::string JsonInfo(const std::string& text);

}  // namespace kr29
