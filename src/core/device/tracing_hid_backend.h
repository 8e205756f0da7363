#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/trace_file.h"
#include "ports/hid_backend.h"

namespace kr29 {

// Another backend with every feature transfer written to `file` as it happens: what went
// over the wire, and when. The one place where either program records its traffic. Without
// a file it adds nothing. Feature transfers come from one thread, as on every backend.
class TracingHidBackend : public HidBackend {
 public:
  // The file, if any, must outlive every connection opened here.
  TracingHidBackend(HidBackend& inner, TraceFile* file) : inner_(inner), file_(file) {}

  std::vector<HidDeviceInfo> ListDevices() override { return inner_.ListDevices(); }
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
  // Claims carry no report: they pass through untraced.
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override {
    return inner_.LockForWriting(path, error);
  }
  std::unique_ptr<DeviceChangeNotices> ListenForDeviceChanges(
      const std::function<void()>& on_change) override {
    return inner_.ListenForDeviceChanges(on_change);
  }

 private:
  class Connection;

  HidBackend& inner_;
  TraceFile* const file_;
};

}  // namespace kr29
