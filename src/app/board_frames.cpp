/*
 * Builds the text of each board frame as a string and leaves the printing to the caller. Plain and
 * JSON styles append a line for each message and event, while the live style erases its previous
 * table, prints messages and selected events where it stood, then draws the table again below
 * them. The height of the last table, kept between calls, ties one live frame to the next, so
 * frames must reach the terminal complete and in order.
 */
#include "app/board_frames.h"

#include <algorithm>

namespace kr29 {

namespace {
constexpr const char kHideCursor[] = "\x1b[?25l";
constexpr const char kShowCursor[] = "\x1b[?25h";
constexpr const char kClearToEnd[] = "\x1b[J";

std::string CursorUp(int lines) {
  return "\x1b[" + std::to_string(lines) + "A\r";
}

// Cuts HH:MM:SS out of the timestamp: "2031-04-05T06:07:08" gives "06:07:08". Text under 19
// characters comes back whole, which also keeps substr within range.
std::string ClockTime(const std::string& iso8601) {
  return iso8601.size() >= 19 ? iso8601.substr(11, 8) : iso8601;
}

void Print(std::string& out, const std::string& line) {
  out += line;
  out += "\n";
}

}  // namespace

std::string BoardFrames::First() const {
  return style_ == BoardStyle::Live ? kHideCursor : "";
}

std::string BoardFrames::Next(const std::deque<std::string>& said,
                              const std::deque<BenchEvent>& events,
                              const std::vector<BenchRow>& rows, const std::string& now,
                              int width) {
  std::string out;
  if (style_ != BoardStyle::Live) {
    for (const std::string& line : said) {
      Print(out, style_ == BoardStyle::Json ? JsonInfo(line) : line);
    }
    for (const BenchEvent& event : events) {
      // Slots count from 1 and rows from 0, so slot 3 reads rows[2].
      const BenchRow& row = rows[static_cast<std::size_t>(event.Slot - 1)];
      Print(out,
            style_ == BoardStyle::Json ? JsonLine(event, row, now) : PlainLine(event, row, now));
    }
    return out;
  }
  if (live_lines_ > 0) {
    out += CursorUp(live_lines_) + kClearToEnd;
  }
  for (const std::string& line : said) {
    Print(out, line);
  }
  for (const BenchEvent& event : events) {
    if (event.Type == BenchEvent::Kind::Log || event.Type == BenchEvent::Kind::End) {
      const BenchRow& row = rows[static_cast<std::size_t>(event.Slot - 1)];
      // An empty time leaves the plain line with a leading separator; substr(1) drops it, as the
      // clock time already brings its own space.
      Print(out, FitToWidth(ClockTime(now) + " " + PlainLine(event, row, "").substr(1), width));
    }
  }
  Print(out, HeaderRow(width));
  for (const BenchRow& row : rows) {
    if (row.Result != SlotResult::NotSelected) {
      Print(out, LiveRow(row, width));
    }
  }
  Print(out, LiveSummary(Summarize(rows), width));
  // Header and summary make the 2: with three rows, one of them NotSelected, this gives 4, and the
  // next frame moves up 4 lines. The count must match the rows drawn above.
  live_lines_ = 2 + static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const BenchRow& r) {
                  return r.Result != SlotResult::NotSelected;
                }));
  return out;
}

std::string BoardFrames::Last(const BenchSummary& summary, const std::string& now) const {
  switch (style_) {
    case BoardStyle::Live:
      return AbsentLines(summary, ClockTime(now)) + kShowCursor;
    case BoardStyle::Plain:
      return AbsentLines(summary, now) + PlainSummary(summary, now) + "\n";
    case BoardStyle::Json:
      break;
  }
  return JsonSummary(summary) + "\n";
}

}  // namespace kr29
