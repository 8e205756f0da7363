#pragma once

#include <utility>

#include "app/close_question.h"
#include "app/reporting_call.h"
#include "state/program_state.h"
#include "update/update.h"
#include "window/window_handlers.h"

namespace kr29 {

// What both shells' BindHandlers share: each handler runs under CallReportingErrors, and a
// close request goes through `close_question`, whose box `ask` shows. The close itself is the
// shell's.
template <typename Form>
void BindSharedHandlers(Form& form, ProgramState& S, CloseQuestion& close_question, AskYesNo ask) {
  form.OnTimerTick = [&S](TimerId timer) {
    CallReportingErrors(*S.MForm, [&S, timer] { TimerTick(S, timer); });
  };
  form.OnUpdateClick = [&S] { CallReportingErrors(*S.MForm, [&S] { B1Click(S); }); };
  form.OnClearLogClick = [&S] { CallReportingErrors(*S.MForm, [&S] { Button1Click(S); }); };
  form.ConfirmClose = [&close_question, ask = std::move(ask)] {
    return close_question.CloseRequestConfirmed(ask);
  };
}

}  // namespace kr29
