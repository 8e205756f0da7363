#pragma once

#include <functional>
#include <optional>

#include "state/update_session.h"

namespace kr29 {

// Tells a scripted run how the update it waits for ended: it hears the update's end with its
// result, and takes a press that began no update at all (refused before any erase) for a stop.
class UpdateWatch : public UpdateListener {
 public:
  // Called with 0 after a success, 1 after any other end; once.
  std::function<void(int)> OnDone;

  // The press about to be made, and its return once its handler (and any box it opened) is
  // done.
  void Pressed();
  void PressReturned();
  std::optional<int> Outcome() const { return outcome_; }

  void UpdateBegan() override { began_ = true; }
  void UpdateEnded(const Text& result) override;

 private:
  void Finish(int code);

  bool began_ = false;
  std::optional<int> outcome_;
};

}  // namespace kr29
