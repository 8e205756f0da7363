/*
 * Settles one outcome, 0 or 1, from a press's return or an update's end; the first to come stands.
 */
#include "sim/demo/update_watch.h"

namespace kr29 {

void UpdateWatch::Pressed() {
  began_ = false;
}

void UpdateWatch::PressReturned() {
  if (!began_) {
    Finish(1);
  }
}

void UpdateWatch::UpdateEnded(const Text& result) {
  Finish(result == UpdateSucceeded ? 0 : 1);
}

void UpdateWatch::Finish(int code) {
  if (!outcome_) {
    outcome_ = code;
    if (OnDone) {
      OnDone(code);
    }
  }
}

}  // namespace kr29
