/*
 * Turns hidraw events from a libudev netlink socket into calls of a callback on the Qt event loop.
 * The constructor keeps the first source that can be set up and hands its descriptor to a socket
 * notifier, whose activation drains the socket. If setup fails, the object stays inert and its
 * source name empty.
 */
#include "linux/udev_monitor.h"

#include <libudev.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <utility>

namespace kr29 {

namespace {
// udevd creates its control socket when it runs; without it the "udev" source stays silent.
bool UdevdRuns() {
  return access("/run/udev/control", F_OK) == 0;
}

// Gives the caller a reference to release, or null; a monitor that fails halfway is released here.
udev_monitor* Listen(udev* context, const char* source) {
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
  if (monitor == nullptr) {
    return nullptr;
  }
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    return nullptr;
  }
  return monitor;
}
}  // namespace

UdevMonitor::UdevMonitor(std::function<void()> on_change)
    : on_change_(std::move(on_change)), udev_(udev_new()) {
  if (udev_ == nullptr) {
    return;
  }
  for (const char* source : {"udev", "kernel"}) {
    // This source can open with no daemon to feed it, which would end the loop before "kernel" is
    // tried.
    if (std::string(source) == "udev" && !UdevdRuns()) {
      continue;
    }
    monitor_ = Listen(udev_, source);
    if (monitor_ != nullptr) {
      source_ = source;
      break;
    }
  }
  if (monitor_ == nullptr) {
    return;
  }
  notifier_ =
      std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Receive(); });
}

UdevMonitor::~UdevMonitor() {
  // The notifier watches the monitor's descriptor, so it must go before the monitor that owns it.
  notifier_.reset();
  if (monitor_ != nullptr) {
    udev_monitor_unref(monitor_);
  }
  if (udev_ != nullptr) {
    udev_unref(udev_);
  }
}

void UdevMonitor::Receive() {
  // The socket is non-blocking: take every queued event, a notice for each.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    udev_device_unref(device);
    on_change_();
  }
}

}  // namespace kr29
