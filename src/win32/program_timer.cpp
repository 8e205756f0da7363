/*
 * Drives one window timer, touching the system's timer only when the enabled state changes.
 */
#include "win32/program_timer.h"

#include "ports/view.h"

namespace kr29 {

ProgramTimer::ProgramTimer(HWND window, UINT_PTR id, UINT interval_ms)
    : window_(window), id_(id), nominal_ms_(interval_ms), interval_ms_(interval_ms) {}

ProgramTimer::~ProgramTimer() {
  SetEnabled(false);
}

void ProgramTimer::SetFloorMs(int floor_ms) {
  // Computed from the nominal interval, so repeated calls do not build on each other.
  interval_ms_ = static_cast<UINT>(PacedIntervalMs(static_cast<int>(nominal_ms_), floor_ms));
}

void ProgramTimer::SetEnabled(bool enabled) {
  // SetTimer on a running id would begin its interval anew.
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  if (enabled) {
    SetTimer(window_, id_, interval_ms_, nullptr);
  } else {
    // Also drops a tick that is already due.
    KillTimer(window_, id_);
  }
}

}  // namespace kr29
