#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/hid_backend.h"

namespace kr29 {

// The system's HID devices through SetupAPI and HID.dll. A device is known by its device
// interface path. Every feature transfer moves whole 25-byte reports with report ID 0 in
// byte 0 over a synchronous handle; input reports are read on an overlapped handle of their
// own, so that a read can wait with a time-out.
class Win32HidBackend : public HidBackend {
 public:
  std::vector<HidDeviceInfo> ListDevices() override;
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
  // A named mutex for the device path, in the global namespace, held by existing: whoever
  // creates it holds the claim until its handle is closed (at the latest when the process
  // ends); a copy in any session that finds it already there is kept out.
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override;
  // The device-change window's notices (DeviceChangeWindow); needs a message loop.
  std::unique_ptr<DeviceChangeNotices> ListenForDeviceChanges(
      const std::function<void()>& on_change) override;
};

}  // namespace kr29
