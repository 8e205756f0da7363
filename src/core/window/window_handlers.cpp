/*
 * Connects the window's events to the program state: creation sets the caption, closing lets go of
 * the device and ends the update, and each tick goes to its timer's handler.
 */
#include "window/window_handlers.h"

#include <cassert>

#include "image/firmware_image.h"
#include "ports/view.h"
#include "state/update_session.h"
#include "status/status_poll.h"
#include "update/update.h"

namespace kr29 {

void FormCreate(ProgramState& S, const std::function<void()>& end_companion) {
  assert(S.MForm != nullptr);
  // The first poll that reaches an instrument then reads its serial number.
  S.SerialRead = false;
  if (end_companion) {
    end_companion();
  }
  S.ModelText = u"Прошивка версии " + ImageVersion + u" для КР29";
  S.MForm->SetWindowCaption(S.ModelText);
}

void FormClose(ProgramState& S, const Text& result) {
  S.CurrentDevice = nullptr;
  EndUpdate(S, result);
}

void Button1Click(ProgramState& S) {
  assert(S.MForm != nullptr);
  S.MForm->ClearLog();
}

void TimerTick(ProgramState& S, TimerId timer) {
  switch (timer) {
    case TimerId::Timer1:
      return Timer1Timer(S);
    case TimerId::Timer2:
      return Timer2Timer(S);
    case TimerId::Timer3:
      return Timer3Timer(S);
  }
}

}  // namespace kr29
