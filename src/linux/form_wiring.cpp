#include "app/form_wiring.h"

#include <QCoreApplication>

#include "app/platform.h"
#include "linux/message_box.h"
#include "linux/tmform.h"

namespace kr29 {

void BindHandlers(TMForm& form, ProgramState& S, CloseQuestion& close_question) {
  BindSharedHandlers(
      form, S, close_question, [&form](const Text& question, WithdrawQuestion& withdraw) {
        return AskOwnerlessQuestion(question, form.windowTitle().toStdU16String(), withdraw);
      });
  form.OnClose = [&S] {
    FormClose(S);
    QCoreApplication::quit();
  };
}

}  // namespace kr29
