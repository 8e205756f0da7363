/*
 * Narrows a full device listing to the devices of one port and hands those out on request, while
 * opening and claiming pass straight to the system backend.
 */
#include "discovery/pinned_hid_backend.h"

namespace kr29 {

void PinnedHidBackend::SetListing(const std::vector<HidDeviceInfo>& listing) {
  std::vector<HidDeviceInfo> here;
  for (const HidDeviceInfo& info : listing) {
    if (info.Location == location_) {
      here.push_back(info);
    }
  }
  // The filtering is done before the lock is taken, so ListDevices waits for a move at most.
  const std::lock_guard lock(mutex_);
  listed_ = std::move(here);
}

std::vector<HidDeviceInfo> PinnedHidBackend::ListDevices() {
  const std::lock_guard lock(mutex_);
  return listed_;
}

std::unique_ptr<HidConnection> PinnedHidBackend::Open(const std::string& path, OpenError& error) {
  return system_.Open(path, error);
}

std::unique_ptr<HidWriteLock> PinnedHidBackend::LockForWriting(const std::string& path,
                                                               WriteLockError& error) {
  return system_.LockForWriting(path, error);
}

}  // namespace kr29
