/*
 * Handles the window's creation and closing and the clearing of its log, all through ProgramState;
 * creation and clearing need MForm set.
 */
#include "ui/window_handlers.h"

#include <cassert>

#include "ui/view.h"

namespace kr29 {

void FormCreate(ProgramState& S, const std::function<void()>& end_companion) {
  assert(S.MForm != nullptr);
  S.SerialRead = false;
  // An empty function means there is no companion to end.
  if (end_companion) {
    end_companion();
  }
  S.ModelText = u"Прошивка версии " + ImageVersion + u" для КР29";
  S.MForm->SetWindowCaption(S.ModelText);
}

void FormClose(ProgramState& S) {
  S.CurrentDevice = nullptr;
}

void Button1Click(ProgramState& S) {
  assert(S.MForm != nullptr);
  S.MForm->ClearLog();
}

}  // namespace kr29
