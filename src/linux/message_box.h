#pragma once

#include <QMessageBox>

#include "ports/view.h"
#include "state/text.h"

class QWidget;

namespace kr29 {

// A box with a single OK button and no owner window. It returns once the box is closed (or
// the application quits); meanwhile the event loop keeps running, so timers, device
// notifications and clicks on the other windows are handled nested inside this call.
void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon);

// A box with Yes and No, No the default, that stays in front of `window` and leaves it usable:
// `window` is its transient parent, which the window manager keeps it above, yet the box is
// not modal. It waits as the OK box does.
class QuestionBox {
 public:
  QuestionBox(QWidget& window, const Text& text, const Text& title);
  QuestionBox(const QuestionBox&) = delete;
  QuestionBox& operator=(const QuestionBox&) = delete;

  // Shows the box and waits for it: true only for Yes; closing it any other way answers No.
  bool Ask();
  // While it is open: closes it as if No had been answered.
  void Withdraw();
  // While it is open: raises and activates it.
  void BringToFront();

 private:
  QWidget& window_;
  QMessageBox box_;
};

}  // namespace kr29
