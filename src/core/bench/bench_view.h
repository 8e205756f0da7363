#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "bench/row_board.h"
#include "ports/view.h"

namespace kr29 {

// A bench slot's three timers, on whatever loop runs the slot.
class SlotTimers {
 public:
  virtual ~SlotTimers() = default;
  virtual void SetEnabled(TimerId timer, bool enabled) = 0;
};

// The window of one instrument on the bench: what the handlers show goes into its row and
// its events. Nobody sits at it, so a message box is told as an event and taken as closed at
// once (the handlers already go on after any box), and the low-battery question is answered
// as the bench was told beforehand.
class BenchView : public View {
 public:
  BenchView(RowBoard& board, int slot, SlotTimers& timers, bool low_battery_write)
      : board_(board), slot_(slot), timers_(timers), low_battery_write_(low_battery_write) {}

  // Told each time the handlers turn the Update button on or off.
  std::function<void(bool enabled)> OnUpdateEnabled;

  const Text& LastLog() const { return last_log_; }
  const Text& LastStatus() const { return last_status_; }
  // Whether the low-battery question was asked and answered No since the last call.
  bool TakeBatteryRefusal() { return std::exchange(battery_refused_, false); }

  void AppendLog(const Text& line) override;
  void ClearLog() override { cleared_ = true; }
  void SetStatusText(const Text& text) override;
  void SetSerialText(const Text& text) override;
  void SetBatteryText(const Text& text) override;
  void SetWindowCaption(const Text& /*text*/) override {}
  void SetUpdateEnabled(bool enabled) override;
  void SetProgressMax(std::int32_t /*max*/) override {}
  void SetProgressPosition(std::int32_t position) override;
  void SetTimerEnabled(TimerId timer, bool enabled) override { timers_.SetEnabled(timer, enabled); }
  void ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) override;
  bool AskQuestion(const Text& text) override;

 private:
  RowBoard& board_;
  const int slot_;
  SlotTimers& timers_;
  const bool low_battery_write_;
  Text last_log_;
  Text last_status_;
  bool battery_refused_ = false;
  bool cleared_ = false;  // since the last line
  int tenths_told_ = 0;
};

}  // namespace kr29
