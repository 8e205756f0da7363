#pragma once

#include <windows.h>

#include <functional>

#include "state/update_session.h"

namespace kr29 {

// Keeps the machine from sleeping while an update writes an instrument: this thread's
// execution state asks for the system to stay up from the update's beginning and gives that
// back at every end of it. Where the system refuses, the update runs without it.
class SleepInhibitor : public UpdateListener {
 public:
  // How the execution state is set, and what the system answers (0: refused).
  using SetExecutionState = std::function<EXECUTION_STATE(EXECUTION_STATE)>;

  // Through SetThreadExecutionState.
  SleepInhibitor();
  // Through `set` instead, for tests.
  explicit SleepInhibitor(SetExecutionState set);
  ~SleepInhibitor() override;
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  void UpdateBegan() override;
  void UpdateEnded(const Text& result) override;
  bool Held() const { return held_; }

  // What is asked for while an update runs, and what gives it back.
  static constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
  static constexpr EXECUTION_STATE kReleased = ES_CONTINUOUS;

 private:
  void Release();
  SetExecutionState set_;
  bool held_ = false;
};

}  // namespace kr29
