#pragma once

#include <memory>
#include <ostream>

#include "device/tracing_hid_backend.h"
#include "discovery/program_discovery.h"
#include "ports/ui_thread.h"
#include "state/program_state.h"
#include "win32/device_change_window.h"
#include "win32/hid_backend.h"

namespace kr29 {

// The system's real HID devices attached to a running program: the SetupAPI/HID.dll
// backend, the controller bound to the discovery handlers (S.HID), and the device-change
// window, each of whose notices posts a device pass. Needs a message loop on the UI thread.
class Win32Discovery {
 public:
  // With `trace`, every feature transfer is also written to it, timed on S.SystemClock; the
  // stream must outlive this object.
  Win32Discovery(ProgramState& S, UiThread& ui, std::ostream* trace = nullptr);
  Win32Discovery(const Win32Discovery&) = delete;
  Win32Discovery& operator=(const Win32Discovery&) = delete;
  // Notifications stop first, then the read threads are joined and the devices freed.
  ~Win32Discovery() = default;

  HidDeviceController& Controller() { return discovery_.Controller(); }

 private:
  Win32HidBackend backend_;
  std::unique_ptr<TracingHidBackend> tracing_;
  ProgramDiscovery discovery_;
  DeviceChangeWindow notices_;
};

// Builds the above and posts the first device pass, which runs once the message loop runs.
// Destroy the result on the UI thread before the program state goes.
std::unique_ptr<Win32Discovery> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                 std::ostream* trace = nullptr);

}  // namespace kr29
