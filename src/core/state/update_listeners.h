#pragma once

#include <initializer_list>
#include <vector>

#include "state/update_session.h"

namespace kr29 {

// Tells every one of several listeners of an update, in the order given; a shell wires this
// where it has more than one thing to hold for as long as an update runs.
class UpdateListeners : public UpdateListener {
 public:
  UpdateListeners(std::initializer_list<UpdateListener*> listeners) : listeners_(listeners) {}

  void UpdateBegan() override {
    for (UpdateListener* listener : listeners_) {
      listener->UpdateBegan();
    }
  }
  void UpdateEnded(const Text& result) override {
    for (UpdateListener* listener : listeners_) {
      listener->UpdateEnded(result);
    }
  }

 private:
  std::vector<UpdateListener*> listeners_;
};

}  // namespace kr29
