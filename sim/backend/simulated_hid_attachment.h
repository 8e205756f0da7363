#pragma once

#include "device/tracing_hid_backend.h"
#include "discovery/program_hid_controller.h"
#include "ports/ui_thread.h"
#include "sim/backend/simulated_hid_backend.h"
#include "state/program_state.h"

namespace kr29 {

// Attaches a simulated system's HID devices to a running program: every plug and unplug
// on Backend() posts a device pass, and the first pass is posted on construction. With
// `trace`, every feature transfer is also written to it, as the real system's are; the file
// must outlive this object.
class SimulatedHidAttachment {
 public:
  SimulatedHidAttachment(ProgramState& S, UiThread& ui, TraceFile* trace = nullptr);
  ~SimulatedHidAttachment();

  SimulatedHidBackend& Backend() { return backend_; }
  HidDeviceController& Controller() { return controller_.Controller(); }

 private:
  SimulatedHidBackend backend_;
  TracingHidBackend tracing_;
  ProgramHidController controller_;
};

}  // namespace kr29
