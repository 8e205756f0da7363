#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "app/board_frames.h"
#include "bench/bench_report.h"
#include "bench/row_board.h"

namespace kr29 {

// Prints the bench's rows and events on a thread of its own, so that a paused terminal stalls
// only this thread, never an instrument's. Live rows are redrawn at most ten times a second
// by moving the cursor up over them, each cut short of the terminal's width; log lines go
// above them; the cursor is hidden meanwhile and shown again at the end. The other styles
// never write an escape byte.
class TerminalBoard {
 public:
  // `width` is the terminal's width now; `now` the local time as ISO 8601.
  TerminalBoard(RowBoard& board, BoardStyle style, std::ostream& out, std::function<int()> width,
                std::function<std::string()> now);
  ~TerminalBoard();
  TerminalBoard(const TerminalBoard&) = delete;
  TerminalBoard& operator=(const TerminalBoard&) = delete;

  // A line of the program's own (a question, a notice), printed before the next frame.
  void Say(const std::string& line);
  // The last frame and the summary; the thread has ended when it returns.
  void Finish(const BenchSummary& summary);

 private:
  void Run();
  void Frame();

  RowBoard& board_;
  BoardFrames frames_;
  std::ostream& out_;
  std::function<int()> width_;
  std::function<std::string()> now_;
  std::mutex said_mutex_;
  std::deque<std::string> said_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace kr29
