#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/hidapi_calls.h"
#include "ports/hid_backend.h"

namespace kr29 {

// The system's HID devices through hidapi (hidraw on Linux). A device is known by its
// node path. Every transfer moves whole 25-byte reports with report ID 0 in byte 0.
class HidapiBackend : public HidBackend {
 public:
  explicit HidapiBackend(const HidapiCalls& calls = SystemHidapiCalls());
  ~HidapiBackend() override;
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidDeviceInfo> ListDevices() override;
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
  // An flock on the node, on a descriptor of its own: every copy of the program, and every
  // other program that locks the node, is kept out while it is held. It goes with the node
  // when the device is unplugged, and with the process however it ends.
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override;
  // hidraw nodes coming and going, from udev (UdevMonitor); needs a Qt event loop.
  std::unique_ptr<DeviceChangeNotices> ListenForDeviceChanges(
      const std::function<void()>& on_change) override;

 private:
  const HidapiCalls& calls_;
};

}  // namespace kr29
