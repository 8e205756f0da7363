#pragma once

#include <functional>

#include "state/program_state.h"
#include "state/text.h"
#include "state/update_session.h"

namespace kr29 {

// What a close request meets while an update writes the instrument.
inline const Text StopUpdateQuestion =
    u"Идёт обновление прошивки. Прервать его? Прибор придётся прошить заново.";

// A way to close a shell's open box as if No had been answered.
using WithdrawQuestion = std::function<void()>;

// A shell's Yes/No box for `question`: no owner window, No the default, the main window's
// timers and notifications running on inside it. It puts into `withdraw`, before it waits,
// what closes it; true only for Yes.
using AskYesNo = std::function<bool(const Text& question, WithdrawQuestion& withdraw)>;

// The question a close request asks while an update runs, on either shell. Closing
// mid-update leaves an erased instrument behind, so then only a clear yes closes the window.
// An update that ends while the question is open (completed, stopped, instrument lost) takes
// the question with it: the box closes, the window stays and shows how the update ended.
//
// While it exists it hears the updates of `S` in place of the listener wired there before,
// which it tells in turn.
class CloseQuestion : public UpdateListener {
 public:
  explicit CloseQuestion(ProgramState& S);
  ~CloseQuestion() override;
  CloseQuestion(const CloseQuestion&) = delete;
  CloseQuestion& operator=(const CloseQuestion&) = delete;

  // Whether a user's close request goes on; with no update running it goes on unasked.
  bool CloseRequestConfirmed(const AskYesNo& ask);

  void UpdateBegan() override;
  void UpdateEnded(const Text& result) override;

 private:
  ProgramState& S_;
  UpdateListener* next_;
  WithdrawQuestion withdraw_;  // set while the question is open
};

}  // namespace kr29
