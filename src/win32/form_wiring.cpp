#include "app/form_wiring.h"

#include "app/platform.h"
#include "win32/tmform.h"

namespace kr29 {

void BindHandlers(TMForm& form, ProgramState& S, CloseQuestion& close_question) {
  BindSharedHandlers(form, S, close_question,
                     [&form](const Text& question, WithdrawQuestion& withdraw) {
                       return form.Ask(question, withdraw);
                     });
  // The window ends the message loop itself once this has run.
  form.OnClose = [&S] { FormClose(S); };
}

}  // namespace kr29
