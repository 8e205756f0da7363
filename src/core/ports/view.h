#pragma once

#include <cstdint>

#include "state/text.h"

namespace kr29 {

enum class TimerId { Timer1, Timer2, Timer3 };
enum class MessageIcon { None, Error };

// The window's timers: the poll every 500 ms, a block every 1 ms, the completion after 2 ms.
constexpr int TimerIntervalMs(TimerId timer) {
  switch (timer) {
    case TimerId::Timer1:
      return 500;
    case TimerId::Timer2:
      return 1;
    case TimerId::Timer3:
      return 2;
  }
  return 0;
}
// The system raises a shorter interval to this. Every instrument in the field has been
// written at this pace or slower, so the block and completion timers keep it.
inline constexpr int kTimerFloorMs = 10;
constexpr int PacedIntervalMs(int interval_ms, int floor_ms = kTimerFloorMs) {
  return interval_ms < floor_ms ? floor_ms : interval_ms;
}

// The only way the program's logic changes the window. A shell implements it with real
// widgets; tests implement it with a recorder.
class View {
 public:
  virtual ~View() = default;

  virtual void AppendLog(const Text& line) = 0;
  virtual void ClearLog() = 0;
  virtual void SetStatusText(const Text& text) = 0;
  virtual void SetSerialText(const Text& text) = 0;
  virtual void SetBatteryText(const Text& text) = 0;
  virtual void SetWindowCaption(const Text& text) = 0;
  virtual void SetUpdateEnabled(bool enabled) = 0;
  virtual void SetProgressMax(std::int32_t max) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
  // Rules: enabling a running timer keeps its interval going; starting a stopped one
  // begins a full interval; ticks never pile up.
  virtual void SetTimerEnabled(TimerId timer, bool enabled) = 0;
  // Returns when the user has closed the box. The box has no owner window: other
  // handlers (timer ticks, device events, clicks) may run while it is open.
  virtual void ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) = 0;
  // The same kind of box with a question, Yes and No, No the default, titled as the window.
  // True only for Yes.
  virtual bool AskQuestion(const Text& text) = 0;
};

}  // namespace kr29
