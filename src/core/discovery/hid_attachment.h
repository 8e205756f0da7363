#pragma once

#include <memory>

#include "device/trace_file.h"
#include "device/tracing_hid_backend.h"
#include "discovery/hid_device_controller.h"
#include "discovery/program_hid_controller.h"
#include "ports/hid_backend.h"
#include "ports/ui_thread.h"
#include "state/program_state.h"

namespace kr29 {

// A system's HID devices attached to a running program, on any backend: the controller bound
// to the discovery handlers (S.HID), every feature transfer written to `trace` when there is
// one, and the backend's device-change notices, each of which posts a device pass. The first
// pass is posted on construction and runs once the event loop runs. Destroy it on the UI
// thread before the program state goes.
class HidAttachment {
 public:
  // `backend`, and `trace` if given, must outlive this object.
  HidAttachment(HidBackend& backend, ProgramState& S, UiThread& ui, TraceFile* trace = nullptr);
  HidAttachment(const HidAttachment&) = delete;
  HidAttachment& operator=(const HidAttachment&) = delete;
  // Notices stop first, then the read threads are joined and the devices freed.
  ~HidAttachment() = default;

  HidDeviceController& Controller() { return controller_.Controller(); }

 private:
  TracingHidBackend tracing_;
  ProgramHidController controller_;
  std::unique_ptr<DeviceChangeNotices> notices_;
};

}  // namespace kr29
