#pragma once

#include <windows.h>

#include "sim/demo/sim_controls.h"

namespace kr29 {

// The demo's control window for its simulated instrument, as plain Win32 controls. Created
// hidden; closing it only hides it again.
class SimWindow {
 public:
  SimWindow(SimulatedInstrument& instrument, SimulatedHidBackend& backend);
  ~SimWindow();
  SimWindow(const SimWindow&) = delete;
  SimWindow& operator=(const SimWindow&) = delete;

  // Plugs the instrument into the simulated system (also what the Plug button does).
  void Plug();
  // Shows the window beside `main_window`, leaving the keyboard focus where it is.
  void ShowBeside(HWND main_window);
  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Command(int control, int notice);
  void ShowPlugged();

  SimControls controls_;
  HFONT font_;
  HWND window_;
};

}  // namespace kr29
