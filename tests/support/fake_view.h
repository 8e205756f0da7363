#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ports/view.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/virtual_timers.h"

namespace kr29::testing {

std::string Utf8(const Text& text);

// The window as the logic sees it, without a toolkit: keeps the last text of every field,
// the log as lines, every message box, and runs the three timers in virtual time.
// Timer1 runs from the start, as in the real window.
class FakeView : public View {
 public:
  struct MessageBoxRecord {
    Text text;
    Text title;
    MessageIcon icon;
  };

  explicit FakeView(VirtualClock& clock);

  void AppendLog(const Text& line) override;
  void ClearLog() override;
  void SetStatusText(const Text& text) override;
  void SetSerialText(const Text& text) override;
  void SetBatteryText(const Text& text) override;
  void SetWindowCaption(const Text& text) override;
  void SetUpdateEnabled(bool enabled) override;
  void SetProgressMax(std::int32_t max) override;
  void SetProgressPosition(std::int32_t position) override;
  void SetTimerEnabled(TimerId timer, bool enabled) override;
  void ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) override;
  // Records the question and answers it with AnswerYes, after WhileQuestionOpen.
  bool AskQuestion(const Text& text) override;

  // User actions. A click on the disabled Update button does nothing.
  void ClickUpdate();
  void ClickClearLog();

  // Wiring to the program's handlers.
  std::function<void(TimerId)> OnTimerTick;
  std::function<void()> OnUpdateClick;
  std::function<void()> OnClearLogClick;
  // Runs "inside" every message box before it is closed, as the box's own message loop
  // would run other handlers; receives the box's index in MessageBoxes.
  std::function<void(std::size_t)> WhileMessageBoxOpen;
  // Runs "inside" every question, likewise, before it is answered.
  std::function<void()> WhileQuestionOpen;

  VirtualTimers Timers;

  std::vector<Text> Log;
  Text Status, Serial, Battery, Caption;
  bool UpdateEnabled = false;
  std::int32_t ProgressMax = 127;
  std::int32_t ProgressPosition = 0;
  std::vector<MessageBoxRecord> MessageBoxes;
  std::vector<Text> Questions;
  bool AnswerYes = false;
  // Every view operation in call order, as "Name(args)" with texts in UTF-8, for tests
  // that care about the order of effects.
  std::vector<std::string> Calls;
};

}  // namespace kr29::testing
