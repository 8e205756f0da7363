#pragma once

#include <memory>

#include "device/tracing_hid_backend.h"
#include "discovery/program_hid_controller.h"
#include "ports/ui_thread.h"
#include "state/program_state.h"
#include "win32/device_change_window.h"
#include "win32/hid_dll_backend.h"

namespace kr29 {

// The system's real HID devices attached to a running program: the SetupAPI/HID.dll
// backend, the controller bound to the discovery handlers (S.HID), and the device-change
// window, each of whose notices posts a device pass. Needs a message loop on the UI thread.
class Win32HidAttachment {
 public:
  // With `trace`, every feature transfer is also written to it; the file must outlive this
  // object.
  Win32HidAttachment(ProgramState& S, UiThread& ui, TraceFile* trace = nullptr);
  Win32HidAttachment(const Win32HidAttachment&) = delete;
  Win32HidAttachment& operator=(const Win32HidAttachment&) = delete;
  // Notifications stop first, then the read threads are joined and the devices freed.
  ~Win32HidAttachment() = default;

  HidDeviceController& Controller() { return controller_.Controller(); }

 private:
  Win32HidBackend backend_;
  TracingHidBackend tracing_;
  ProgramHidController controller_;
  DeviceChangeWindow notices_;
};

// Builds the above and posts the first device pass, which runs once the message loop runs.
// Destroy the result on the UI thread before the program state goes.
std::unique_ptr<Win32HidAttachment> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                     TraceFile* trace = nullptr);

}  // namespace kr29
