#include "app/run_program.h"

#include <QApplication>

#include "app/companion.h"
#include "app/form_wiring.h"
#include "app/instance_guard.h"
#include "device/steady_clock.h"
#include "ui/qt/message_box.h"
#include "ui/qt/qt_ui_thread.h"
#include "ui/qt/tmform.h"
#include "ui/window_handlers.h"

#ifndef _WIN32
#include "app/sleep_inhibitor.h"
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
#ifndef _WIN32
    SleepInhibitor keep_awake;
    S.UpdateEvents = &keep_awake;
#endif
    TMForm form;
    S.MForm = &form;
    QtUiThread ui;
    BindHandlers(form, S);
    FormCreate(S, EndCompanion);
    std::unique_ptr<DeviceLink> devices = attach ? attach(S, ui) : nullptr;
    form.show();
    QApplication::exec();

    // A device reader waiting for the UI thread must not block its own join.
    ui.Stop();
    devices.reset();
    S.MForm = nullptr;
    S.UpdateEvents = nullptr;
  }
  ReleaseInstance(S);
  return 0;
}

}  // namespace kr29
