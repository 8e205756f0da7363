/*
 * Builds the program's state, takes the instance and runs the main window until its message loop
 * ends.
 */
#include <windows.h>

#include "app/instance_guard.h"
#include "app/platform.h"
#include "app/run_program.h"
#include "app/steady_clock.h"
#include "app/window_run.h"
#include "state/update_listeners.h"
#include "win32/finest_timer_resolution.h"
#include "win32/message_box.h"
#include "win32/session_end.h"
#include "win32/sleep_inhibitor.h"
#include "win32/tmform.h"
#include "win32/ui_thread.h"

namespace kr29 {
int RunProgram(int /*argc*/, char** /*argv*/, const AttachDevices& attach) {
  ProgramState S;
  SteadyClock clock;
  S.SystemClock = &clock;
  FinestTimerResolution pace;
  SleepInhibitor keep_awake;
  // Keeps pointers to the two objects above, so they are declared first: locals are destroyed in
  // reverse order.
  UpdateListeners update_listeners{&pace, &keep_awake};
  S.UpdateEvents = &update_listeners;
  if (!TakeInstance(S, [](const Text& text, const Text& title) {
        ShowOwnerlessMessageBox(text, title, MessageIcon::Error);
      })) {
    // The instance was not taken, so ReleaseInstance is skipped; the exit code is still 0.
    return 0;
  }

  RunWindow<TMForm, Win32UiThread>(S, attach, [](TMForm& form) {
    const SessionEnd end_with_session(form);
    form.Show();
    RunMessageLoop(form);
  });
  ReleaseInstance(S);
  return 0;
}

}  // namespace kr29
