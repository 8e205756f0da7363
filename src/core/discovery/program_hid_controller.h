#pragma once

#include "discovery/hid_device_controller.h"
#include "ports/hid_backend.h"
#include "ports/ui_thread.h"
#include "state/program_state.h"

namespace kr29 {

// The HID controller of a running program, bound to its discovery handlers and known to
// them as S.HID. Whoever builds it enables its device-change source, then calls
// Controller().Start().
class ProgramHidController {
 public:
  ProgramHidController(ProgramState& S, HidBackend& backend, UiThread& ui);
  ProgramHidController(const ProgramHidController&) = delete;
  ProgramHidController& operator=(const ProgramHidController&) = delete;
  // Joins the read threads and frees the device objects; S refers to none of them after.
  ~ProgramHidController();

  HidDeviceController& Controller() { return controller_; }

 private:
  ProgramState& S_;
  HidDeviceController controller_;
};

}  // namespace kr29
