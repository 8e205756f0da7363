#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/program_timer.h"
#include "ports/view.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace kr29 {

class QuestionBox;

// The tool's own icon, built into the program: every window of it carries it.
QIcon ProgramIcon();

// The program's one window. It shows what the view operations set and forwards user actions
// and timer ticks to the callbacks below; it holds no handler logic of its own. Controls
// carry their short names as object names (B1, Pr1, Label1, L33, E1, L44, L3, Panel1, LB,
// Button1).
class TMForm : public QWidget, public View {
 public:
  TMForm();
  ~TMForm() override;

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

  const ProgramTimer& Timer(TimerId timer) const;
  // Only the demo's fast scripted runs lower it; see ProgramTimer::SetFloorMs.
  void SetTimerFloorMs(int floor_ms);

  // Wiring to the program's handlers. A click on B1 arrives only while it is enabled.
  std::function<void(TimerId)> OnTimerTick;
  std::function<void()> OnUpdateClick;
  std::function<void()> OnClearLogClick;
  std::function<void()> OnClose;
  // Asked before a close request goes on; false keeps the window open. Empty: never asked.
  std::function<bool()> ConfirmClose;

  // Closes the window without asking, also while the question is open (a termination
  // signal ends the program whatever runs).
  void CloseWithoutAsking();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tick(TimerId timer);
  // Puts the lines of `items` on the clipboard, one per line.
  void CopyLog(QList<QListWidgetItem*> items);
  void ShowPendingStatus();

  QPushButton* b1_;
  QProgressBar* pr1_;
  QLabel* label1_;
  QLineEdit* e1_;
  QLabel* l3_;
  QListWidget* lb_;
  std::array<ProgramTimer, 3> timers_;
  bool shown_before_ = false;
  bool close_unasked_ = false;
  bool asking_close_ = false;  // a close request waits for the question's answer
  QuestionBox* open_question_ = nullptr;
  // Inside a timer tick the status line takes only the tick's last text (see Tick).
  int ticks_running_ = 0;
  std::optional<QString> pending_status_;
};

}  // namespace kr29
