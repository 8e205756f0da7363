#include "app/form_wiring.h"

#include <QCoreApplication>

#include "app/close_question.h"
#include "app/reporting_call.h"
#include "linux/message_box.h"
#include "linux/tmform.h"
#include "update/update.h"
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
          return AskOwnerlessQuestion(question, form.windowTitle().toStdU16String(), withdraw);
        });
  };
  form.OnClose = [&S] {
    FormClose(S);
    QCoreApplication::quit();
  };
}

}  // namespace kr29
