#pragma once

#include <memory>

#include "device/tracing_hid_backend.h"
#include "discovery/program_hid_controller.h"
#include "linux/hidapi_backend.h"
#include "linux/udev_monitor.h"
#include "ports/ui_thread.h"
#include "state/program_state.h"

namespace kr29 {

// The system's real HID devices attached to a running program: the hidapi backend, the
// controller bound to the discovery handlers (S.HID), and hot-plug notifications, each of
// which runs a device pass. Needs a Qt event loop on the UI thread.
class HidapiAttachment {
 public:
  // With `trace`, every feature transfer is also written to it; the file must outlive this
  // object.
  HidapiAttachment(ProgramState& S, UiThread& ui, TraceFile* trace = nullptr);
  HidapiAttachment(const HidapiAttachment&) = delete;
  HidapiAttachment& operator=(const HidapiAttachment&) = delete;
  // Notifications stop first, then the read threads are joined and the devices freed.
  ~HidapiAttachment() = default;

 private:
  HidapiBackend backend_;
  TracingHidBackend tracing_;
  ProgramHidController controller_;
  UdevMonitor monitor_;
};

// Builds the above and posts the first device pass, which runs once the event loop runs.
// Destroy the result on the UI thread before the program state goes.
std::unique_ptr<HidapiAttachment> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                   TraceFile* trace = nullptr);

}  // namespace kr29
