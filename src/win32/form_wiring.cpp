#include "app/form_wiring.h"

#include "app/close_question.h"
#include "app/reporting_call.h"
#include "update/update.h"
#include "win32/message_box.h"
#include "win32/tmform.h"
#include "window/window_handlers.h"

namespace kr29 {

void BindHandlers(TMForm& form, ProgramState& S, CloseQuestion& close_question) {
  form.OnTimerTick = [&S](TimerId timer) {
    CallReportingErrors(*S.MForm, [&S, timer] { TimerTick(S, timer); });
  };
  form.OnUpdateClick = [&S] { CallReportingErrors(*S.MForm, [&S] { B1Click(S); }); };
  form.OnClearLogClick = [&S] { CallReportingErrors(*S.MForm, [&S] { Button1Click(S); }); };
  form.ConfirmClose = [&close_question, &form] {
    return close_question.CloseRequestConfirmed(
        [&form](const Text& question, WithdrawQuestion& withdraw) {
          return AskOwnerlessQuestion(question, form.Caption(), withdraw);
        });
  };
  // The window ends the message loop itself once this has run.
  form.OnClose = [&S] { FormClose(S); };
}

}  // namespace kr29
