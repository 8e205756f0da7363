#include "app/close_question.h"

#include <utility>

namespace kr29 {

CloseQuestion::CloseQuestion(ProgramState& S) : S_(S), next_(S.UpdateEvents) {
  S_.UpdateEvents = this;
}

CloseQuestion::~CloseQuestion() {
  S_.UpdateEvents = next_;
}

bool CloseQuestion::CloseRequestConfirmed(const AskYesNo& ask) {
  if (!UpdateRunning(S_)) {
    return true;
  }
  const std::uint32_t asked_about = S_.UpdatesBegun;
  WithdrawQuestion withdraw;
  withdraw_ = [&withdraw] {
    if (withdraw) {
      withdraw();
    }
  };
  const bool yes = ask(StopUpdateQuestion, withdraw);
  withdraw_ = nullptr;
  // A yes to an update that has ended meanwhile is no answer to anything that still runs.
  return yes && SameUpdateRunning(S_, asked_about);
}

void CloseQuestion::UpdateBegan() {
  if (next_ != nullptr) {
    next_->UpdateBegan();
  }
}

void CloseQuestion::UpdateEnded(const Text& result) {
  if (next_ != nullptr) {
    next_->UpdateEnded(result);
  }
  if (withdraw_) {
    // Called once: the box is gone after it.
    std::exchange(withdraw_, nullptr)();
  }
}

}  // namespace kr29
