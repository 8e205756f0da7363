#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <optional>

#include "app/steady_clock.h"
#include "linux/tmform.h"
#include "linux/ui_thread.h"
#include "sim/demo/demo_attach.h"
#include "tests/linux/qt_wait.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

// The demo as it starts: the main window centres itself, then the simulator's opens. Run on
// the wide screen of wide_screen.json.
TEST(SimWindowPlaceTest, TheDemosWindowsNeverOverlap) {
  SteadyClock clock;
  ProgramState S;
  S.SystemClock = &clock;
  TMForm form;
  S.MForm = &form;
  FormCreate(S, {});
  QtUiThread ui;
  std::optional<int> exit_code;
  DemoOptions options;
  auto link = AttachDemo(options, exit_code)(S, ui, form);
  form.show();

  QWidget* sim = nullptr;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == QStringLiteral("SimWindow") && widget->isVisible()) {
        sim = widget;
      }
    }
    return sim != nullptr;
  }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sim));
  const QRect main_frame = form.frameGeometry();
  const QRect sim_frame = sim->frameGeometry();
  // The screen is wide enough: to the right, level with the main window.
  EXPECT_GT(sim_frame.left(), main_frame.right())
      << "main " << main_frame.x() << "," << main_frame.y() << " sim " << sim_frame.x() << ","
      << sim_frame.y();
  EXPECT_EQ(sim_frame.top(), main_frame.top());
  EXPECT_FALSE(sim_frame.intersects(main_frame));
  EXPECT_TRUE(form.screen()->availableGeometry().contains(sim_frame));

  ui.Stop();
  link.reset();
}

}  // namespace
}  // namespace kr29::testing
