#include "app/form_wiring.h"

#include <QCoreApplication>

#include "app/reporting_call.h"
#include "linux/message_box.h"
#include "linux/tmform.h"
#include "state/update_session.h"
#include "update/update.h"
#include "window/window_handlers.h"

namespace kr29 {
namespace {

const Text kStopUpdateQuestion =
    u"Идёт обновление прошивки. Прервать его? Прибор придётся прошить заново.";

}  // namespace

void BindHandlers(TMForm& form, ProgramState& S) {
  form.OnTimerTick = [&S](TimerId timer) {
    CallReportingErrors(*S.MForm, [&S, timer] { TimerTick(S, timer); });
  };
  form.OnUpdateClick = [&S] { CallReportingErrors(*S.MForm, [&S] { B1Click(S); }); };
  form.OnClearLogClick = [&S] { CallReportingErrors(*S.MForm, [&S] { Button1Click(S); }); };
  // Closing mid-update leaves an erased instrument behind: only a clear yes does that.
  form.ConfirmClose = [&S, &form] {
    return !UpdateRunning(S) ||
           AskOwnerlessQuestion(kStopUpdateQuestion, form.windowTitle().toStdU16String());
  };
  form.OnClose = [&S] {
    FormClose(S);
    QCoreApplication::quit();
  };
}

}  // namespace kr29
