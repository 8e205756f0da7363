#pragma once

#include <functional>

#include "ports/view.h"
#include "state/program_state.h"
#include "state/text.h"
#include "state/update_session.h"

namespace kr29 {

// Captions the window shows from its creation on; the window applies them itself, since the
// view operations have no way to set a control's caption.
inline const Text UpdateButtonCaption = u"Обновление прошивки";
inline const Text SerialCaption = u"Серийный номер";
inline const Text BatteryCaption = u"Батарейка";
inline const Text ClearLogCaption = u"Очистка экрана";

// The window's creation handler. `end_companion` ends the instrument's companion program;
// it is passed in because how that is done depends on the operating system.
void FormCreate(ProgramState& S, const std::function<void()>& end_companion);
// The window's close handler: drops the device reference; an update still running ends, with
// `result` as its word.
void FormClose(ProgramState& S, const Text& result = UpdateWindowClosed);
// Click on the clear-log button.
void Button1Click(ProgramState& S);
// A tick of one of the window's timers, handed to that timer's handler.
void TimerTick(ProgramState& S, TimerId timer);

}  // namespace kr29
