/*
 * Pairs each granted request with one release through held_; since Windows keeps the execution
 * state per thread, the beginning, the end and the destruction must share one thread.
 */
#include "win32/sleep_inhibitor.h"

#include <utility>

namespace kr29 {

SleepInhibitor::SleepInhibitor() : SleepInhibitor(SetThreadExecutionState) {}

SleepInhibitor::SleepInhibitor(SetExecutionState set) : set_(std::move(set)) {}

SleepInhibitor::~SleepInhibitor() {
  Release();
}

void SleepInhibitor::UpdateBegan() {
  if (!held_) {
    held_ = set_(kAwake) != 0;
  }
}

void SleepInhibitor::UpdateEnded(const Text& /*result*/) {
  Release();
}

void SleepInhibitor::Release() {
  if (held_) {
    set_(kReleased);
    held_ = false;
  }
}

}  // namespace kr29
