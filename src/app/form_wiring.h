#pragma once

#include "state/program_state.h"

namespace kr29 {

class TMForm;
class CloseQuestion;

// Sends the window's clicks, timer ticks and close requests to the program's handlers. A
// close request while an update writes the instrument asks `close_question` first.
void BindHandlers(TMForm& form, ProgramState& S, CloseQuestion& close_question);

}  // namespace kr29
