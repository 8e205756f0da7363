#pragma once

#include <cassert>
#include <cstdint>

#include "state/program_state.h"

namespace kr29 {

// Told for as long as an instrument is being written: from the moment its erase is about to go
// out until the update ends, however it ends (completed, stopped, instrument lost, program
// closed). A shell keeps the machine awake, or asks the system for finer timers, for exactly
// that long.
class UpdateListener {
 public:
  virtual ~UpdateListener() = default;
  virtual void UpdateBegan() = 0;
  virtual void UpdateEnded() = 0;
};

inline bool UpdateRunning(const ProgramState& S) {
  return S.UpdateDevice != nullptr;
}

// Whether the update that was running when `update` was taken from S.UpdatesBegun still runs.
inline bool SameUpdateRunning(const ProgramState& S, std::uint32_t update) {
  return UpdateRunning(S) && S.UpdatesBegun == update;
}

// Binds a new update to the instrument held now: from here on only that device object is
// written, until EndUpdate. With none held nothing begins (the erase that follows cannot go
// out either).
inline void BeginUpdate(ProgramState& S) {
  assert(!UpdateRunning(S));
  if (S.CurrentDevice == nullptr) {
    return;
  }
  S.UpdateDevice = S.CurrentDevice;
  ++S.UpdatesBegun;
  if (S.UpdateEvents != nullptr) {
    S.UpdateEvents->UpdateBegan();
  }
}

// Ends the running update, if there is one. Nothing is sent to its instrument from here on,
// and another copy of the program may write it.
inline void EndUpdate(ProgramState& S) {
  if (!UpdateRunning(S)) {
    return;
  }
  S.UpdateDevice = nullptr;
  S.UpdateWriteLock.reset();
  if (S.UpdateEvents != nullptr) {
    S.UpdateEvents->UpdateEnded();
  }
}

}  // namespace kr29
