#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/hid_backend.h"

namespace kr29 {

// One USB port's view of the system's HID devices, for a program that writes the instrument
// on that port only: it lists the devices of the listing last handed to it that sit on the
// port, and opens and claims them on the system's backend. The listing is taken once per
// system change by whoever watches the system, on any thread; the devices behind other ports
// never reach this program.
class PinnedHidBackend : public HidBackend {
 public:
  PinnedHidBackend(HidBackend& system, std::string location)
      : system_(system), location_(std::move(location)) {}

  const std::string& Location() const { return location_; }
  // The system's devices as they stand now, every port's.
  void SetListing(const std::vector<HidDeviceInfo>& listing);

  std::vector<HidDeviceInfo> ListDevices() override;
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override;

 private:
  HidBackend& system_;
  const std::string location_;
  std::mutex mutex_;
  std::vector<HidDeviceInfo> listed_;
};

}  // namespace kr29
