#pragma once

#include "device/trace_file.h"
#include "discovery/hid_attachment.h"
#include "discovery/hid_device_controller.h"
#include "ports/ui_thread.h"
#include "sim/backend/simulated_hid_backend.h"
#include "state/program_state.h"

namespace kr29 {

// Attaches a simulated system's HID devices to a running program, as the real system's are
// (HidAttachment): every plug and unplug on Backend() posts a device pass, and the first pass
// is posted on construction. With `trace`, every feature transfer is also written to it; the
// file must outlive this object.
class SimulatedHidAttachment {
 public:
  SimulatedHidAttachment(ProgramState& S, UiThread& ui, TraceFile* trace = nullptr)
      : attachment_(backend_, S, ui, trace) {}

  SimulatedHidBackend& Backend() { return backend_; }
  HidDeviceController& Controller() { return attachment_.Controller(); }

 private:
  SimulatedHidBackend backend_;
  HidAttachment attachment_;
};

}  // namespace kr29
