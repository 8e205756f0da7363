#pragma once

#include <windows.h>

namespace kr29 {

// One of the window's timers on SetTimer/WM_TIMER, with the program's rules: enabling a
// running timer keeps its phase, starting a stopped one begins a full interval. The system
// gives the rest: ticks come as WM_TIMER through the message loop and never pile up, and an
// interval below 10 ms runs at 10 ms.
class ProgramTimer {
 public:
  ProgramTimer(HWND window, UINT_PTR id, UINT interval_ms);
  ~ProgramTimer();
  ProgramTimer(const ProgramTimer&) = delete;
  ProgramTimer& operator=(const ProgramTimer&) = delete;

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  UINT_PTR Id() const { return id_; }
  // Only for scripted runs of the demo: an interval below `floor_ms` runs at it from the next
  // start on. The system's own 10 ms floor still holds beneath it.
  void SetFloorMs(int floor_ms);

 private:
  HWND window_;
  UINT_PTR id_;
  UINT nominal_ms_;
  UINT interval_ms_;
  bool enabled_ = false;
};

}  // namespace kr29
