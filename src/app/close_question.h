#pragma once

#include <functional>

#include "state/program_state.h"
#include "state/text.h"

namespace kr29 {

// What a close request meets while an update writes the instrument.
inline const Text StopUpdateQuestion =
    u"Идёт обновление прошивки. Прервать его? Прибор придётся прошить заново.";

// A shell's Yes/No box for `question`: no owner window, No the default, the main window's
// timers and notifications running on inside it. True only for Yes.
using AskYesNo = std::function<bool(const Text& question)>;

// Whether a user's close request goes on. Closing mid-update leaves an erased instrument
// behind, so then only a clear yes does that; with no update running it goes on unasked.
bool CloseRequestConfirmed(const ProgramState& S, const AskYesNo& ask);

}  // namespace kr29
