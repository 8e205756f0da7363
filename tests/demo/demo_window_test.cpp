// The demo's windows and its scripted end, in-process on the real Qt window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <optional>

#include "app/close_question.h"
#include "app/form_wiring.h"
#include "app/platform.h"
#include "app/steady_clock.h"
#include "linux/tmform.h"
#include "linux/ui_thread.h"
#include "sim/demo/demo_attach.h"
#include "state/update_session.h"
#include "tests/linux/qt_wait.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

class DemoWindowTest : public ::testing::Test {
 protected:
  DemoWindowTest() {
    S.SystemClock = &clock_;
    S.MForm = &form;
    BindHandlers(form, S, close_question);
    FormCreate(S, {});
  }
  ~DemoWindowTest() override {
    ui.Stop();
    link.reset();
  }

  void Attach(const DemoOptions& options) {
    link = AttachDemo(options, exit_code)(S, ui, form);
    form.show();
  }

  SteadyClock clock_;
  ProgramState S;
  TMForm form;
  CloseQuestion close_question{S};
  QtUiThread ui;
  std::optional<int> exit_code;
  std::unique_ptr<DeviceAttachment> link;
};

QWidget* SimWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("SimWindow") && widget->isVisible()) {
      return widget;
    }
  }
  return nullptr;
}

// A digit typed at start goes to the main window, not to the simulator's battery; and a
// closed control window comes back with Ctrl+Shift+S on the main window.
TEST_F(DemoWindowTest, TheControlWindowLeavesTheKeyboardAloneAndComesBack) {
  Attach(DemoOptions{});
  QWidget* sim = nullptr;
  ASSERT_TRUE(ProcessEventsUntil([&] { return (sim = SimWindow()) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sim));
  EXPECT_TRUE(sim->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &form; }));

  ASSERT_TRUE(sim->close());
  EXPECT_FALSE(sim->isVisible());
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(ProcessEventsUntil([&] { return sim->isVisible(); }));
}

// The user's close, answered Yes, in the middle of a scripted update: no success, so 1.
TEST_F(DemoWindowTest, ExitWhenDoneGivesOneForACloseBeforeTheSuccess) {
  DemoOptions options;
  options.PressUpdate = true;
  options.ExitWhenDone = true;
  options.SimWindow = false;
  options.TimerFloorMs = 0;
  options.LatencyMicroseconds = 0;
  Attach(options);
  auto* bar = form.findChild<QProgressBar*>(QStringLiteral("Pr1"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return UpdateRunning(S) && bar->value() >= 16 * 16; }));

  // What the window does once the question has been answered Yes.
  FormClose(S);
  ui.Stop();
  link.reset();
  EXPECT_EQ(exit_code, std::optional(1));
}

}  // namespace
}  // namespace kr29::testing
