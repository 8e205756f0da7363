#pragma once

#include <functional>
#include <utility>

#include "app/reporting_call.h"
#include "state/program_state.h"
#include "ui/window_handlers.h"
#include "update/update.h"

namespace kr29 {

// Wires a shell's main window to the program's handlers: each click and timer tick runs with
// an escaping error shown in a box, and closing runs FormClose, then `after_close`.
template <typename Form>
void BindHandlers(Form& form, ProgramState& S, std::function<void()> after_close = {}) {
  form.OnTimerTick = [&S](TimerId timer) {
    CallReportingErrors(*S.MForm, [&S, timer] { TimerTick(S, timer); });
  };
  form.OnUpdateClick = [&S] { CallReportingErrors(*S.MForm, [&S] { B1Click(S); }); };
  form.OnClearLogClick = [&S] { CallReportingErrors(*S.MForm, [&S] { Button1Click(S); }); };
  form.OnClose = [&S, after = std::move(after_close)] {
    FormClose(S);
    if (after) {
      after();
    }
  };
}

}  // namespace kr29
