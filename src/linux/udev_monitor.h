#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/hid_backend.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace kr29 {

// Hears hidraw nodes come and go and calls `on_change` once per event, from the Qt event
// loop. It listens to udevd's events, or to the kernel's own where no udevd runs
// (containers), and is listening as soon as it is constructed.
class UdevMonitor : public DeviceChangeNotices {
 public:
  explicit UdevMonitor(std::function<void()> on_change);
  ~UdevMonitor() override;
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

  // "udev" or "kernel"; empty when no monitor could be set up (no hot-plug then).
  const std::string& Source() const { return source_; }

 private:
  void Receive();

  std::function<void()> on_change_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::string source_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kr29
