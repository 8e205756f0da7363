/*
 * Runs the program from guard to shutdown around one ProgramState, which the guard, the window's
 * handlers and the devices share. The devices are attached last, after the handlers are bound and
 * FormCreate has run, and are the first to be destroyed.
 */
#include <windows.h>

#include "app/companion.h"
#include "app/form_wiring.h"
#include "app/instance_guard.h"
#include "app/run_program.h"
#include "device/steady_clock.h"
#include "ui/win32/finest_timer_resolution.h"
#include "ui/win32/message_box.h"
#include "ui/win32/tmform.h"
#include "ui/win32/win32_ui_thread.h"
#include "ui/window_handlers.h"

namespace kr29 {
int RunProgram(int /*argc*/, char** /*argv*/, const AttachDevices& attach) {
  ProgramState S;
  SteadyClock clock;
  S.SystemClock = &clock;
  // Declared outside the window's block, so it outlives the devices and handlers that can reach it
  // through S.
  FinestTimerResolution pace;
  S.UpdateEvents = &pace;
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
    Win32UiThread ui;
    BindHandlers(form, S);
    FormCreate(S, EndCompanion);
    std::unique_ptr<DeviceLink> devices = attach ? attach(S, ui) : nullptr;
    form.Show();
    RunMessageLoop(form);

    // A device reader waiting for the UI thread must not block its own join.
    ui.Stop();
    devices.reset();
    S.MForm = nullptr;
  }
  // The slot is given back only after the window is destroyed, so a new copy cannot overlap this
  // one's devices.
  ReleaseInstance(S);
  return 0;
}

}  // namespace kr29
