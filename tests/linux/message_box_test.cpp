/*
 * Opens real message boxes and answers them from inside the event loop that runs while they are
 * open. Showing a box blocks its caller, so a zero-delay timer is queued first; it finds the box,
 * runs the checks and clicks a button, and that click lets the blocked call return. The tests
 * cover what a box looks like, that the main window's timers, log and buttons keep working behind
 * it, and which answer counts as yes.
 */
#include "linux/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "linux/tmform.h"
#include "state/program_state.h"
#include "tests/linux/qt_wait.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

// Finds the box by scanning the top-level widgets, because the code that shows it hands out no
// pointer. Hidden boxes are skipped, so nullptr means that none is open at the moment.
QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

// Runs `inside` once the box is open, then presses its OK button.
void WhileBoxOpen(std::function<void(QMessageBox&)> inside) {
  // This has to be queued before the blocking call that shows the box, since nothing after that
  // call runs until the box closes. The callback is moved into the lambda because this function
  // returns before the timer fires.
  QTimer::singleShot(0, [inside = std::move(inside)] {
    QMessageBox* box = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] { return (box = OpenBox()) != nullptr; }));
    inside(*box);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
}

TEST(MessageBoxTest, ShowsAnOwnerlessBoxWithOnlyOk) {
  const struct {
    MessageIcon icon;
    QMessageBox::Icon shown;
    const char16_t* title;
  } cases[] = {
      {MessageIcon::Error, QMessageBox::Critical, u"/opt/kr29/kr29-flasher"},
      {MessageIcon::None, QMessageBox::NoIcon, u""},
  };
  for (const auto& c : cases) {
    // Without this flag a box that never opened would skip the checks inside the callback and the
    // case could pass unnoticed.
    bool seen = false;
    WhileBoxOpen([&](QMessageBox& box) {
      seen = true;
      EXPECT_EQ(box.parentWidget(), nullptr);
      EXPECT_EQ(box.windowModality(), Qt::NonModal);
      EXPECT_EQ(box.icon(), c.shown);
      EXPECT_EQ(box.windowTitle(), QString::fromStdU16String(c.title));
      EXPECT_EQ(box.text(), QString::fromStdU16String(u"Ошибка записи"));
      EXPECT_EQ(box.buttons().size(), 1);
    });
    ShowOwnerlessMessageBox(u"Ошибка записи", c.title, c.icon);
    EXPECT_TRUE(seen);
    EXPECT_EQ(OpenBox(), nullptr);
  }
}

TEST(MessageBoxTest, TheMainWindowStaysLiveWhileABoxIsOpen) {
  ProgramState S;
  TMForm form;
  S.MForm = &form;
  form.OnClearLogClick = [&] { Button1Click(S); };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  int timer3_ticks = 0;
  int timer2_ticks = 0;
  bool checked_inside = false;
  auto inside_box = [&](QMessageBox&) {
    // Counting from the current value makes the three ticks ones that arrive while the box is
    // open; with 5 ticks so far, the wait ends at 8.
    const int before = timer3_ticks;
    EXPECT_TRUE(ProcessEventsUntil([&] { return timer3_ticks >= before + 3; }));
    EXPECT_TRUE(form.isEnabled());
    form.AppendLog(u"строка");
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    EXPECT_EQ(form.findChild<QListWidget*>(QStringLiteral("LB"))->count(), 0);
    checked_inside = true;
  };
  // A block-timer handler that opens a box, as a failed block does; Timer3 keeps ticking
  // nested inside it.
  form.OnTimerTick = [&](TimerId id) {
    if (id == TimerId::Timer3) {
      ++timer3_ticks;
    } else if (id == TimerId::Timer2) {
      ++timer2_ticks;
      // Timer2 is stopped before the box opens, or its next tick would arrive in the box's event
      // loop and open another box on top.
      form.SetTimerEnabled(TimerId::Timer2, false);
      WhileBoxOpen(inside_box);
      form.ShowMessageBox(u"Сбой записи 1 ", u"", MessageIcon::None);
      EXPECT_TRUE(checked_inside);
    }
  };

  form.SetTimerEnabled(TimerId::Timer1, false);
  form.SetTimerEnabled(TimerId::Timer3, true);
  form.SetTimerEnabled(TimerId::Timer2, true);
  // Both conditions are needed: checked_inside turns true before OK is clicked, while the box is
  // still on screen.
  ASSERT_TRUE(ProcessEventsUntil([&] { return checked_inside && OpenBox() == nullptr; }));
  EXPECT_EQ(timer2_ticks, 1);
}

}  // namespace
}  // namespace kr29::testing

namespace kr29::testing {
namespace {

// A question the window asks (the battery's before an update) stays in front of the window,
// which stays live meanwhile; only Yes answers yes.
TEST(MessageBoxTest, AQuestionStaysInFrontOfTheWindowWhichStaysLive) {
  ProgramState S;
  TMForm form;
  S.MForm = &form;
  form.OnClearLogClick = [&] { Button1Click(S); };
  int ticks = 0;
  form.OnTimerTick = [&](TimerId) { ++ticks; };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    bool checked = false;
    // Capturing locals by reference works here because AskQuestion does not return until the box
    // is answered, which the last line of this callback does.
    QTimer::singleShot(0, [&] {
      QMessageBox* box = nullptr;
      ASSERT_TRUE(ProcessEventsUntil([&] { return (box = OpenBox()) != nullptr; }));
      // The transient parent is what tells the window system to keep the box above the form; the
      // modality stays off so that the form still takes input.
      EXPECT_EQ(box->windowHandle()->transientParent(), form.windowHandle());
      EXPECT_EQ(box->windowModality(), Qt::NonModal);
      const int before = ticks;
      EXPECT_TRUE(ProcessEventsUntil([&] { return ticks > before; }));
      form.AppendLog(u"строка");
      QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
      EXPECT_EQ(form.findChild<QListWidget*>(QStringLiteral("LB"))->count(), 0);
      checked = true;
      QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    EXPECT_EQ(form.AskQuestion(u"Вопрос"), answer == QMessageBox::Yes);
    EXPECT_TRUE(checked);
  }
}

}  // namespace
}  // namespace kr29::testing
