/*
 * Keeps the rows and the pending events under one mutex; each change raises a version number and
 * wakes the waiters, while readers get copies or take the events away.
 */
#include "bench/row_board.h"

#include <cassert>
#include <utility>

namespace kr29 {

int RowBoard::AddRow(const std::string& port) {
  const std::lock_guard lock(mutex_);
  BenchRow& row = rows_.emplace_back();
  row.Slot = static_cast<int>(rows_.size());
  row.Port = port;
  ++version_;
  changed_.notify_all();
  return row.Slot;
}

void RowBoard::Change(int slot, const std::function<void(BenchRow&)>& change) {
  const std::lock_guard lock(mutex_);
  assert(slot >= 1 && slot <= static_cast<int>(rows_.size()));
  // Slot numbers start at 1, so slot 1 is row 0. The callback runs with the lock held and must not
  // call the board.
  change(rows_[static_cast<std::size_t>(slot - 1)]);
  ++version_;
  changed_.notify_all();
}

void RowBoard::Tell(BenchEvent event) {
  const std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  ++version_;
  changed_.notify_all();
}

std::vector<BenchRow> RowBoard::Rows() const {
  const std::lock_guard lock(mutex_);
  return rows_;
}

std::deque<BenchEvent> RowBoard::TakeEvents() {
  const std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

void RowBoard::WaitForChange(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Only a change after this point ends the wait early; comparing versions lets spurious wakeups
  // pass.
  const std::uint64_t seen = version_;
  changed_.wait_for(lock, limit, [&] { return version_ != seen; });
}

}  // namespace kr29
