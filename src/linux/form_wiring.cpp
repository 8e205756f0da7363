#include "app/form_wiring.h"

#include <QCoreApplication>

#include "app/platform.h"
#include "linux/tmform.h"

namespace kr29 {

void BindHandlers(TMForm& form, ProgramState& S, CloseQuestion& close_question) {
  BindSharedHandlers(form, S, close_question,
                     [&form](const Text& question, WithdrawQuestion& withdraw) {
                       return form.Ask(question, withdraw);
                     });
  form.OnClose = [&S] {
    FormClose(S);
    QCoreApplication::quit();
  };
}

}  // namespace kr29
