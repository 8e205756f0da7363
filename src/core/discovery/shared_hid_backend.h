#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/hid_backend.h"

namespace kr29 {

// A system backend that several threads use at once: listing, opening and claiming take
// turns on one lock, since a backend may keep state of its own for them (hidapi's error
// string, the simulator's device list). Transfers on the handles it gives out are each their
// own handle's.
class SharedHidBackend : public HidBackend {
 public:
  explicit SharedHidBackend(HidBackend& system) : system_(system) {}

  std::vector<HidDeviceInfo> ListDevices() override {
    const std::lock_guard lock(mutex_);
    return system_.ListDevices();
  }
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override {
    const std::lock_guard lock(mutex_);
    return system_.Open(path, error);
  }
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override {
    const std::lock_guard lock(mutex_);
    return system_.LockForWriting(path, error);
  }

 private:
  HidBackend& system_;
  std::mutex mutex_;
};

}  // namespace kr29
