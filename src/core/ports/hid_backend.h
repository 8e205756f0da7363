#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kr29 {

// A whole feature report, report ID in byte 0.
inline constexpr std::size_t kReportSize = 25;
using Report = std::array<std::uint8_t, kReportSize>;

// The one seam through which every byte reaches or leaves a HID device. The hidapi
// backend and the simulator are its only implementations.

struct HidDeviceInfo {
  std::string Path;  // identifies a present device from one pass to the next
  std::uint16_t VendorID = 0;
  std::uint16_t ProductID = 0;
  // False when the device is present but could be neither opened nor identified.
  bool Identified = true;
  // The USB port it is plugged into, the same for whatever device sits there (for instance
  // "1-4.2"); empty where the system does not say.
  std::string Location{};
};

enum class OpenError { None, PermissionDenied, Gone, Other };

// A device's claim for one writer: while it lives, no other claim on the same device, from
// this program or another copy of it, can be had. Destroying it gives the device back.
class HidWriteLock {
 public:
  virtual ~HidWriteLock() = default;
};

enum class WriteLockError { None, HeldElsewhere, Failed };

// One open handle on a device. Buffers are always whole reports, report ID in byte 0.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // The feature report length the device declares, report ID included.
  virtual int FeatureReportLength() = 0;
  // Each returns the number of bytes transferred, or -1 when the transfer failed.
  virtual int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) = 0;
  virtual int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) = 0;
  // Waits at most timeout_ms for an input report: its length, 0 on time-out, -1 when the
  // device is gone or the read failed.
  virtual int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) = 0;
};

// While it lives, the system's device changes are heard; destroying it stops them.
class DeviceChangeNotices {
 public:
  virtual ~DeviceChangeNotices() = default;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // The HID devices present now, in the system's order.
  virtual std::vector<HidDeviceInfo> ListDevices() = 0;
  // Opens a new handle on a present device; nullptr with the reason when it cannot.
  virtual std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) = 0;
  // Claims a present device for writing, without waiting; nullptr with the reason when it
  // cannot be had. A backend that has no way to claim a device refuses every claim, so that
  // nothing is ever written unguarded.
  virtual std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                                       WriteLockError& error) {
    static_cast<void>(path);
    error = WriteLockError::Failed;
    return nullptr;
  }
  // Calls `on_change` on the UI thread at every device change in the system, as long as the
  // result lives; listening before it returns. A notice may come in the middle of what the UI
  // thread is doing: it should post a device pass rather than run one. A backend whose system
  // tells of no change gives nothing, and its devices are found at start and on rechecks only.
  virtual std::unique_ptr<DeviceChangeNotices> ListenForDeviceChanges(
      const std::function<void()>& /*on_change*/) {
    return nullptr;
  }
};

}  // namespace kr29
