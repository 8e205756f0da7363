#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ports/clock.h"
#include "ports/hid_backend.h"

namespace kr29 {

// Another backend with every feature transfer written to `out` as it happens, one JSON Line
// each (TraceLine), timed from this object's creation. For support cases: what went over
// the wire, and when. Feature transfers come from one thread, as on every backend.
class TracingHidBackend : public HidBackend {
 public:
  TracingHidBackend(HidBackend& inner, Clock& clock, std::ostream& out);

  std::vector<HidDeviceInfo> ListDevices() override { return inner_.ListDevices(); }
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
  // Claims carry no report: they pass through untraced.
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override {
    return inner_.LockForWriting(path, error);
  }

 private:
  class Connection;

  HidBackend& inner_;
  Clock& clock_;
  std::ostream& out_;
  const std::int64_t start_us_;
};

}  // namespace kr29
