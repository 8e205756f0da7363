#pragma once

#include <deque>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/row_board.h"

namespace kr29 {

// How the board is printed: live rows redrawn in place (a terminal), one line per event, or
// one JSON object per event.
enum class BoardStyle { Live, Plain, Json };

// The bytes of the board's frames, one after another, in one style: the program's own lines
// and the new events, and in the live style the rows drawn over the last frame's. Pure, so
// that what a run prints can be held against a fixed text.
class BoardFrames {
 public:
  explicit BoardFrames(BoardStyle style) : style_(style) {}

  // Before the first frame: the live style hides the cursor.
  std::string First() const;
  // `now` is the local time as ISO 8601; `width` the terminal's.
  std::string Next(const std::deque<std::string>& said, const std::deque<BenchEvent>& events,
                   const std::vector<BenchRow>& rows, const std::string& now, int width);
  // After the last frame: the summary, or the cursor shown again.
  std::string Last(const BenchSummary& summary, const std::string& now) const;

 private:
  const BoardStyle style_;
  int live_lines_ = 0;  // the rows drawn last, to be drawn over
};

}  // namespace kr29
