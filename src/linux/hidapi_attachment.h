#pragma once

#include <memory>
#include <ostream>

#include "device/tracing_hid_backend.h"
#include "discovery/program_discovery.h"
#include "linux/hidapi_backend.h"
#include "linux/udev_monitor.h"
#include "ports/ui_thread.h"
#include "state/program_state.h"

namespace kr29 {

// The system's real HID devices attached to a running program: the hidapi backend, the
// controller bound to the discovery handlers (S.HID), and hot-plug notifications, each of
// which runs a device pass. Needs a Qt event loop on the UI thread.
class HidapiDiscovery {
 public:
  // With `trace`, every feature transfer is also written to it, timed on S.SystemClock; the
  // stream must outlive this object.
  HidapiDiscovery(ProgramState& S, UiThread& ui, std::ostream* trace = nullptr);
  HidapiDiscovery(const HidapiDiscovery&) = delete;
  HidapiDiscovery& operator=(const HidapiDiscovery&) = delete;
  // Notifications stop first, then the read threads are joined and the devices freed.
  ~HidapiDiscovery() = default;

 private:
  HidapiBackend backend_;
  std::unique_ptr<TracingHidBackend> tracing_;
  ProgramDiscovery discovery_;
  UdevMonitor monitor_;
};

// Builds the above and posts the first device pass, which runs once the event loop runs.
// Destroy the result on the UI thread before the program state goes.
std::unique_ptr<HidapiDiscovery> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                  std::ostream* trace = nullptr);

}  // namespace kr29
