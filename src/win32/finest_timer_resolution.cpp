/*
 * Pairs each successful timer request with exactly one release, made when the update ends or the
 * object is destroyed.
 */
#include "win32/finest_timer_resolution.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>

namespace kr29 {

namespace {
constexpr UINT kFinestMs = 1;
}  // namespace

FinestTimerResolution::~FinestTimerResolution() {
  Release();
}

void FinestTimerResolution::UpdateBegan() {
  if (!held_) {
    // A refused request leaves nothing to give back.
    held_ = timeBeginPeriod(kFinestMs) == TIMERR_NOERROR;
  }
}

void FinestTimerResolution::UpdateEnded(const Text& /*result*/) {
  Release();
}

void FinestTimerResolution::Release() {
  if (held_) {
    timeEndPeriod(kFinestMs);
    held_ = false;
  }
}

}  // namespace kr29
