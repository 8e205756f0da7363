#pragma once

#include "discovery/program_hid_controller.h"
#include "ports/ui_thread.h"
#include "sim/backend/simulated_hid_backend.h"
#include "state/program_state.h"

namespace kr29 {

// Attaches a simulated system's HID devices to a running program: every plug and unplug
// on Backend() posts a device pass, and the first pass is posted on construction.
class SimulatedHidAttachment {
 public:
  SimulatedHidAttachment(ProgramState& S, UiThread& ui);
  ~SimulatedHidAttachment();

  SimulatedHidBackend& Backend() { return backend_; }
  HidDeviceController& Controller() { return controller_.Controller(); }

 private:
  SimulatedHidBackend backend_;
  ProgramHidController controller_;
};

}  // namespace kr29
