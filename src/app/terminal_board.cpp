#include "app/terminal_board.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace kr29 {

namespace {
constexpr auto kFramePause = std::chrono::milliseconds(100);
constexpr const char kHideCursor[] = "\x1b[?25l";
constexpr const char kShowCursor[] = "\x1b[?25h";
constexpr const char kClearToEnd[] = "\x1b[J";

std::string CursorUp(int lines) {
  return "\x1b[" + std::to_string(lines) + "A\r";
}

std::string ClockTime(const std::string& iso8601) {
  return iso8601.size() >= 19 ? iso8601.substr(11, 8) : iso8601;
}

}  // namespace

TerminalBoard::TerminalBoard(RowBoard& board, BoardStyle style, std::ostream& out,
                             std::function<int()> width, std::function<std::string()> now)
    : board_(board),
      style_(style),
      out_(out),
      width_(std::move(width)),
      now_(std::move(now)),
      thread_([this] { Run(); }) {}

TerminalBoard::~TerminalBoard() {
  if (thread_.joinable()) {
    running_ = false;
    thread_.join();
  }
}

void TerminalBoard::Say(const std::string& line) {
  const std::lock_guard lock(said_mutex_);
  said_.push_back(line);
}

void TerminalBoard::Finish(const BenchSummary& summary) {
  running_ = false;
  thread_.join();
  Frame();
  if (style_ == BoardStyle::Live) {
    out_ << kShowCursor;
  } else if (style_ == BoardStyle::Plain) {
    out_ << PlainSummary(summary, now_()) << "\n";
  } else {
    out_ << JsonSummary(summary) << "\n";
  }
  out_.flush();
}

void TerminalBoard::Run() {
  if (style_ == BoardStyle::Live) {
    out_ << kHideCursor;
  }
  while (running_) {
    Frame();
    std::this_thread::sleep_for(kFramePause);
    board_.WaitForChange(kFramePause);
  }
}

void TerminalBoard::Print(const std::string& line) {
  out_ << line << "\n";
}

void TerminalBoard::Frame() {
  std::deque<std::string> said;
  {
    const std::lock_guard lock(said_mutex_);
    said.swap(said_);
  }
  const std::deque<BenchEvent> events = board_.TakeEvents();
  const std::vector<BenchRow> rows = board_.Rows();
  const std::string now = now_();
  if (style_ == BoardStyle::Live) {
    const int width = width_();
    if (live_lines_ > 0) {
      out_ << CursorUp(live_lines_) << kClearToEnd;
    }
    for (const std::string& line : said) {
      Print(line);
    }
    for (const BenchEvent& event : events) {
      if (event.Type == BenchEvent::Kind::Log || event.Type == BenchEvent::Kind::End) {
        const BenchRow& row = rows[static_cast<std::size_t>(event.Slot - 1)];
        Print(FitToWidth(ClockTime(now) + " " + PlainLine(event, row, "").substr(1), width));
      }
    }
    Print(HeaderRow(width));
    for (const BenchRow& row : rows) {
      if (row.Result != SlotResult::NotSelected) {
        Print(LiveRow(row, width));
      }
    }
    Print(LiveSummary(Summarize(rows), width));
    live_lines_ =
        2 + static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const BenchRow& r) {
          return r.Result != SlotResult::NotSelected;
        }));
  } else {
    for (const std::string& line : said) {
      Print(style_ == BoardStyle::Json ? JsonInfo(line) : line);
    }
    for (const BenchEvent& event : events) {
      const BenchRow& row = rows[static_cast<std::size_t>(event.Slot - 1)];
      Print(style_ == BoardStyle::Json ? JsonLine(event, row, now) : PlainLine(event, row, now));
    }
  }
  out_.flush();
}

}  // namespace kr29
