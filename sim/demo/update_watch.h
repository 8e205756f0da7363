#pragma once

#include <functional>
#include <optional>

#include "ports/view.h"

namespace kr29 {

// Stands between the handlers and the window and tells when an update has ended, for
// scripted runs: every view operation goes on to the window unchanged.
//
// An update has started once it was pressed (Pressed()) or its transfer was armed. It has
// ended well with "Прошивка успешно" in the log, and badly when it gives up with a line of
// its own, or when no update step is armed any more at a Check() without that success.
class UpdateWatch : public View {
 public:
  explicit UpdateWatch(View& window) : window_(window) {}

  // Called with 0 after a success, 1 after a stop; once.
  std::function<void(int)> OnDone;
  // Called each time the Update button is enabled.
  std::function<void()> OnUpdateEnabled;
  // Called when an update step may have ended; the owner runs Check() once the current
  // handler has returned.
  std::function<void()> OnMaybeStopped;
  // Called with each new position of the progress bar.
  std::function<void(std::int32_t)> OnProgress;

  void Pressed() { started_ = true; }
  void Check();
  std::optional<int> Outcome() const { return outcome_; }
  View& Window() { return window_; }

  void AppendLog(const Text& line) override;
  void ClearLog() override { window_.ClearLog(); }
  void SetStatusText(const Text& text) override { window_.SetStatusText(text); }
  void SetSerialText(const Text& text) override { window_.SetSerialText(text); }
  void SetBatteryText(const Text& text) override { window_.SetBatteryText(text); }
  void SetWindowCaption(const Text& text) override { window_.SetWindowCaption(text); }
  void SetUpdateEnabled(bool enabled) override;
  void SetProgressMax(std::int32_t max) override { window_.SetProgressMax(max); }
  void SetProgressPosition(std::int32_t position) override;
  void SetTimerEnabled(TimerId timer, bool enabled) override;
  void ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) override {
    window_.ShowMessageBox(text, title, icon);
  }
  bool AskQuestion(const Text& text) override { return window_.AskQuestion(text); }

 private:
  void Finish(int code);

  View& window_;
  bool started_ = false;
  bool block_timer_ = false;
  bool completion_timer_ = false;
  std::optional<int> outcome_;
};

}  // namespace kr29
