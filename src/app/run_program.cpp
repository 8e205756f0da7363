#include "app/run_program.h"

#include <QApplication>

#include "app/bind_handlers.h"
#include "app/companion.h"
#include "app/instance_guard.h"
#include "device/steady_clock.h"
#include "ui/qt/message_box.h"
#include "ui/qt/qt_ui_thread.h"
#include "ui/qt/tmform.h"
#include "ui/window_handlers.h"

#ifndef _WIN32
#include "app/termination_signals.h"
#endif

namespace kr29 {
int RunProgram(int argc, char** argv, const AttachDevices& attach) {
  QApplication app(argc, argv);
  // The program ends when its main window closes, not when its last box does.
  QApplication::setQuitOnLastWindowClosed(false);
#ifndef _WIN32
  TerminationSignals close_on_signal;
#endif

  ProgramState S;
  SteadyClock clock;
  S.SystemClock = &clock;
  S.InstanceReleaseCount = 0;
  if (IsAlreadyRunning(S)) {
    ShowOwnerlessMessageBox(AlreadyRunningText, InstanceNameText(S), MessageIcon::Error);
    ReleaseInstance(S);
    return 0;
  }
  S.InstanceReleaseCount = 1;

  {
    TMForm form;
    S.MForm = &form;
    QtUiThread ui;
    BindHandlers(form, S, [] { QCoreApplication::quit(); });
    FormCreate(S, EndCompanion);
    std::unique_ptr<DeviceLink> devices = attach ? attach(S, ui) : nullptr;
    form.show();
    QApplication::exec();

    // A device reader waiting for the UI thread must not block its own join.
    ui.Stop();
    devices.reset();
    S.MForm = nullptr;
  }
  ReleaseInstance(S);
  return 0;
}

}  // namespace kr29
