#include "app/terminal_board.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace kr29 {

namespace {
constexpr auto kFramePause = std::chrono::milliseconds(100);
}  // namespace

TerminalBoard::TerminalBoard(RowBoard& board, BoardStyle style, std::ostream& out,
                             std::function<int()> width, std::function<std::string()> now)
    : board_(board),
      frames_(style),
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
  out_ << frames_.Last(summary, now_());
  out_.flush();
}

void TerminalBoard::Run() {
  out_ << frames_.First();
  while (running_) {
    Frame();
    std::this_thread::sleep_for(kFramePause);
    board_.WaitForChange(kFramePause);
  }
}

void TerminalBoard::Frame() {
  std::deque<std::string> said;
  {
    const std::lock_guard lock(said_mutex_);
    said.swap(said_);
  }
  const std::deque<BenchEvent> events = board_.TakeEvents();
  out_ << frames_.Next(said, events, board_.Rows(), now_(), width_());
  out_.flush();
}

}  // namespace kr29
