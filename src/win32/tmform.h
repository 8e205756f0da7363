#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <optional>

#include "app/program_timer.h"
#include "ports/view.h"

namespace kr29 {

class OwnedDialog;

// The program's one window as plain Win32 controls. It shows what the view operations set
// and forwards user actions and timer ticks to the callbacks below; it holds no handler
// logic of its own. Created hidden; Show() puts it on screen, centred.
class TMForm : public View {
 public:
  TMForm();
  ~TMForm() override;
  TMForm(const TMForm&) = delete;
  TMForm& operator=(const TMForm&) = delete;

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
  bool AskQuestion(const Text& text) override;
  // A Yes/No question kept in front of this window; while it is open `withdraw` answers No.
  bool Ask(const Text& text, std::function<void()>& withdraw);

  void Show();
  HWND Handle() const { return window_; }
  // Only the demo's scripted runs change it; see ProgramTimer::SetFloorMs.
  void SetTimerFloorMs(int floor_ms);
  Text Caption() const;

  // Wiring to the program's handlers. A click on B1 arrives only while it is enabled.
  // Closing the window calls OnClose, then ends the message loop.
  std::function<void(TimerId)> OnTimerTick;
  std::function<void()> OnUpdateClick;
  std::function<void()> OnClearLogClick;
  std::function<void()> OnClose;
  // Asked before a close request goes on; false keeps the window open. Empty: never asked.
  std::function<bool()> ConfirmClose;

  // Closes the window without asking (a scripted end is no user's close), also while the
  // question is open.
  void CloseWithoutAsking();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Command(int control);
  void Close();
  void Tick(TimerId timer);
  void ShowProgressPosition(std::int32_t position);
  void ShowPendingProgress();

  struct Fonts {
    HFONT window, b1, label1, caption, battery, log;
  };
  Fonts fonts_;
  HWND window_;
  HWND b1_, pr1_, label1_, e1_, l3_, lb_;
  std::array<ProgramTimer, 3> timers_;
  bool asking_close_ = false;  // a close request waits for the question's answer
  const OwnedDialog* open_question_ = nullptr;
  bool close_unasked_ = false;
  bool closed_ = false;
  int adding_rows_ = 1;  // the rows of the log line being added
  int ticks_running_ = 0;
  std::optional<std::int32_t> pending_position_;
};

// Runs the thread's message loop until the window has been closed.
void RunMessageLoop(const TMForm& form);

}  // namespace kr29
