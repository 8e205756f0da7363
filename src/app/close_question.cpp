#include "app/close_question.h"

#include "state/update_session.h"

namespace kr29 {

bool CloseRequestConfirmed(const ProgramState& S, const AskYesNo& ask) {
  return !UpdateRunning(S) || ask(StopUpdateQuestion);
}

}  // namespace kr29
