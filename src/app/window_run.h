#pragma once

#include <memory>

#include "app/close_question.h"
#include "app/form_wiring.h"
#include "app/platform.h"
#include "app/run_program.h"
#include "window/window_handlers.h"

namespace kr29 {

// The window's life on either shell: `Form` is the shell's window and `Ui` its hand-over to
// the UI thread; `show_and_loop(form)` shows the window and returns once its event loop has
// ended. The devices go before the window, and no device reader is left waiting for the UI
// thread while it is joined.
template <typename Form, typename Ui, typename ShowAndLoop>
void RunWindow(ProgramState& S, const AttachDevices& attach, ShowAndLoop show_and_loop) {
  Form form;
  S.MForm = &form;
  Ui ui;
  CloseQuestion close_question(S);
  BindHandlers(form, S, close_question);
  FormCreate(S, EndCompanion);
  std::unique_ptr<DeviceAttachment> devices = attach ? attach(S, ui, form) : nullptr;
  show_and_loop(form);

  ui.Stop();
  devices.reset();
  S.MForm = nullptr;
}

}  // namespace kr29
